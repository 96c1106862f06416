// The first orthokeratology frame on a real eye: a lens typed in field by field, the optic-zone controls, the
// model's captions and areas, and its named values.

#include "LensFramesFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>
#include <vector>

#include "UnitOrthokFirst.h"
#include "UnitCaptions.h"
#include "UnitStationFormat.h"
#include "UnitTranslations.h"

namespace {

// Adds nothing to the fixture; it only gives these tests their own suite name. Eye, Eyes,
// Services, Dialogs, Band and Valid are inherited from it.
class OrthokFirstTest : public LensFramesFixture {};

// One frame and one eye go through the whole test, so each step starts from what the previous one
// left. Steps cannot be reordered freely: the return to spherical, for instance, needs the toric
// click before it.
TEST_F(OrthokFirstTest, ALensTypedFieldByFieldReachesTheEyeAndEveryKeystrokeBringsAPicture) {
  Measure(lmVOKM);
  TFrameOrthokFirst frame;
  Wire(frame);
  frame.SetModel(lmVOKM);
  // Filling sets the same inputs a user would edit, so change events are off meanwhile. They must
  // be on again before the first typed value, since a silent frame would bring no picture.
  frame.SetOnChangeEnabled(false);
  frame.FillFrame();
  frame.SetOnChangeEnabled(true);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  // The message after << is evaluated only when the assertion fails, so front() is not reached on
  // an empty list.
  ASSERT_TRUE(Dialogs->Messages.empty()) << Dialogs->Messages.front();

  // Taken after the filling, so that pictures from the set-up do not count for the first step.
  int pictures = Services.Record.Pictures;
  // Requires at least one picture since the previous call, then moves the baseline forward through
  // the captured reference. Call it exactly once after each action: a second call without a new
  // picture fails.
  auto pictureArrived = [&](const char* Step) {
    EXPECT_GT(Services.Record.Pictures, pictures) << Step;
    EXPECT_NE(frame.ImageFluoPicture(), nullptr) << Step;
    EXPECT_EQ(frame.ImageFluo()->Tag(), 1) << Step;
    pictures = Services.Record.Pictures;
  };

  // The total diameter.
  Type(frame.EditNumericDiameterA, QStringLiteral("10.8"));
  pictureArrived("diameter");
  // The typed value has to arrive in the eye's record and also be readable from the frame by name.
  EXPECT_FLOAT_EQ(Eye.GetDataFloat("diameter2", NaNf), 10.8F);
  EXPECT_FLOAT_EQ(frame.GetDiameter(), 10.8F);
  EXPECT_TRUE(Valid) << Eye.GetAdvices();
  EXPECT_FALSE(Band.Has(TIDMessage::ErrorDataInvalidOrIncomplete));
  for (const char* key : {"CZ", "M", "A", "PZ"}) {
    // Checked apart from the comparison below, so that a value the computation did not deliver is
    // told from one the frame shows differently.
    EXPECT_FALSE(std::isnan(Eye.GetDataFloat(key, NaNf))) << key;
    EXPECT_FLOAT_EQ(frame.GetResults(key), Eye.GetDataFloat(key, NaNf)) << key;
  }

  // A toric lens: the steep meridian's parameters appear.
  Click(frame.RadioButtonGeometryToric);
  pictureArrived("toric");
  // In the record 0 is toric and 1 is spherical. The default -9 is neither, so a missing entry
  // fails here instead of passing for a geometry.
  EXPECT_EQ(Eye.GetDataInteger("Geometry2", -9), 0);
  EXPECT_TRUE(frame.Results.CZs->isVisible());
  EXPECT_TRUE(frame.Results.PZs->isVisible());
  EXPECT_TRUE(frame.RadioButtonGeometryToric->isChecked());

  // Back to spherical.
  Click(frame.RadioButtonGeometrySpheric);
  pictureArrived("spheric");
  EXPECT_EQ(Eye.GetDataInteger("Geometry2", -9), 1);
  EXPECT_FALSE(frame.Results.CZs->isVisible());

  // An adjustment of the flat optic zone.
  Type(frame.DiaZO.EditNumericDiameterZOF, QStringLiteral("0.2"));
  pictureArrived("ZOF");
  // One typed adjustment is expected under both keys, ZOF1 and ZOF2.
  EXPECT_FLOAT_EQ(Eye.GetDataFloat("ZOF1", NaNf), 0.2F);
  EXPECT_FLOAT_EQ(Eye.GetDataFloat("ZOF2", NaNf), 0.2F);
  EXPECT_FALSE(frame.DiaZO.LabelDiameterZOF->text().isEmpty());

  // Myopia control: both zones brought to 5.00 mm, the adjustments no longer typed.
  Click(frame.DiaZO.CheckBoxMyopia);
  pictureArrived("myopia control");
  EXPECT_TRUE(Eye.GetDataBoolean("MyopiaControl", false));
  EXPECT_FALSE(frame.DiaZO.EditNumericDiameterZOF->isEnabled());
  EXPECT_FALSE(frame.DiaZO.EditNumericDiameterZOS->isEnabled());
  const float diaZOH = Eye.GetDataFloat("DiaZOH", NaNf);
  // Zero and NaN both fail this comparison, so the 5.00 mm arithmetic is checked only when a zone
  // was computed. With a zone of 4.60 the adjustment is 5.00 - 4.60 = 0.40; the tolerance of 0.006
  // admits a value rounded to two decimals.
  if (diaZOH > 0) {
    EXPECT_NEAR(frame.DiaZO.EditNumericDiameterZOF->Value(), 5.0F - diaZOH, 0.006F);
    EXPECT_EQ(frame.DiaZO.LabelDiameterZOF->text(), MmValueToString(5.0F));
  }

  // Rounding off.
  Click(frame.CheckBoxRoundResults);
  // The click toggles the box, so the false expected below also shows that rounding was on until
  // now.
  pictureArrived("rounding");
  EXPECT_FALSE(frame.GetRoundResults());
  EXPECT_TRUE(Dialogs->Messages.empty());
}

TEST_F(OrthokFirstTest, TheOpticZoneControlsFollowMyopiaControlAndTheComputedZones) {
  // NaN in DiaZOH or DiaZOV means that the record has no such entry; NaN in ZOF or ZOS means that
  // the editor is expected to be empty.
  struct Case {
    bool Myopia;
    float DiaZOH, DiaZOV;
    bool ForceReset;
    float ZOF, ZOS;      // shown adjustments
    const char* LabelF;  // resulting zones, as written with a point
    const char* LabelS;
  };
  // The stored adjustments are 0.3 and -0.1 in each row. With myopia control they are replaced by
  // what is lacking to 5.00: 5.00 - 4.6 = 0.4 and 5.00 - 4.8 = 0.2. Without it they are added to
  // the zones: 4.6 + 0.3 = 4.90 and 4.8 - 0.1 = 4.70. A forced reset without myopia control
  // empties them, and the labels give the bare zones. In the third row the one zero zone is enough
  // to keep both stored adjustments, although the other zone is 4.8.
  const Case cases[] = {
      {true, 4.6F, 4.8F, false, 0.4F, 0.2F, "5.00 mm", "5.00 mm"},
      {true, 4.6F, 4.8F, true, 0.4F, 0.2F, "5.00 mm", "5.00 mm"},
      {true, 0.0F, 4.8F, false, 0.3F, -0.1F, "0.30 mm", "4.70 mm"},  // stored adjustments kept
      {true, NaNf, NaNf, true, NaNf, NaNf, "", ""},                  // just ticked: emptied
      {false, 4.6F, 4.8F, false, 0.3F, -0.1F, "4.90 mm", "4.70 mm"},
      {false, 4.6F, 4.8F, true, NaNf, NaNf, "4.60 mm", "4.80 mm"},
  };
  TFrameOrthokFirst frame;
  frame.SetEyeSource(&Eyes);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Myopia << " " << c.DiaZOH << " " << c.ForceReset);
    // The eye is shared by the rows. Without the erasing, the row with NaN zones would still find
    // the 0.0 and 4.8 of the row before it.
    Eye.DataFloat.erase("DiaZOH");
    Eye.DataFloat.erase("DiaZOV");
    if (!std::isnan(c.DiaZOH)) Eye.SetDataFloat("DiaZOH", c.DiaZOH);
    if (!std::isnan(c.DiaZOV)) Eye.SetDataFloat("DiaZOV", c.DiaZOV);
    // Written anew for each row, so that no row depends on what an earlier refresh left in the
    // record.
    Eye.SetDataFloat("ZOF", 0.3F);
    Eye.SetDataFloat("ZOS", -0.1F);
    {
      // Ticking the box would otherwise signal its handlers. The block ends with the braces, so
      // the explicit refresh below is the only one being tested.
      QSignalBlocker block(frame.DiaZO.CheckBoxMyopia);
      frame.DiaZO.CheckBoxMyopia->setChecked(c.Myopia);
    }
    frame.RefreshDiaZOControls(c.ForceReset);
    EXPECT_EQ(frame.DiaZO.EditNumericDiameterZOF->isEnabled(), !c.Myopia);
    EXPECT_EQ(frame.DiaZO.EditNumericDiameterZOS->isEnabled(), !c.Myopia);
    // NaN is near nothing, itself included, so an empty editor needs its own check.
    if (std::isnan(c.ZOF)) {
      EXPECT_TRUE(std::isnan(frame.DiaZO.EditNumericDiameterZOF->Value()));
    } else {
      EXPECT_NEAR(frame.DiaZO.EditNumericDiameterZOF->Value(), c.ZOF, 1e-5);
    }
    if (std::isnan(c.ZOS)) {
      EXPECT_TRUE(std::isnan(frame.DiaZO.EditNumericDiameterZOS->Value()));
    } else {
      EXPECT_NEAR(frame.DiaZO.EditNumericDiameterZOS->Value(), c.ZOS, 1e-5);
    }
    // The table is written with a point, while the labels use the station's decimal separator.
    // That separator is the second character of 0.5 once formatted: with a comma, "4.90 mm"
    // becomes "4,90 mm".
    auto station = [](const char* Text) {
      return QString::fromUtf8(Text).replace(QLatin1Char('.'), QString::fromStdString(FloatToText2(0.5F)).at(1));
    };
    EXPECT_EQ(frame.DiaZO.LabelDiameterZOF->text(), station(c.LabelF));
    EXPECT_EQ(frame.DiaZO.LabelDiameterZOS->text(), station(c.LabelS));
  }
}

TEST_F(OrthokFirstTest, TheModelNamesTheFirstParameterAndShowsMyopiaControlForVOKMOnly) {
  TFrameOrthokFirst frame;
  // Shown before the checks because isVisible() is false for a child of a window that is not
  // shown, whatever the model asks for.
  frame.show();
  frame.SetModel(lmVOKM);
  EXPECT_EQ(frame.Results.LabelM->text(), QStringLiteral("M"));
  EXPECT_TRUE(frame.DiaZO.CheckBoxMyopia->isVisible());
  EXPECT_TRUE(frame.DiaZO.Layout->isVisible());
  frame.SetModel(lmVOKH);
  EXPECT_EQ(frame.Results.LabelM->text(), QStringLiteral("H"));
  EXPECT_FALSE(frame.DiaZO.CheckBoxMyopia->isVisible());
  EXPECT_TRUE(frame.DiaZO.Layout->isVisible());
  // Another model of the M sub-type than 31: neither.
  for (TModel m : {lmVOKSendral}) {
    // The expectations below hold for the M sub-type only; a model the catalogue files elsewhere
    // is passed over.
    if (LensCatalog.GetSubType(m) != lstOrthokM) continue;
    frame.SetModel(m);
    EXPECT_EQ(frame.Results.LabelM->text(), QStringLiteral("M"));
    EXPECT_FALSE(frame.DiaZO.CheckBoxMyopia->isVisible());
    EXPECT_FALSE(frame.DiaZO.Layout->isVisible());
  }
}

// The keyboard goes down the frame as it is shown: the computed lens row by row, its diameter and rounding under
// it, the geometry chosen and the suggestion, myopia control with the optic zones, the adjustment, the chart.
TEST_F(OrthokFirstTest, TabGoesDownTheFrameAsItIsShown) {
  Measure(lmVOKM);
  TFrameOrthokFirst frame;
  Wire(frame);
  frame.SetModel(lmVOKM);
  frame.FillFrame();
  frame.resize(780, 640);
  frame.show();
  // Tab moves the focus only in an active window, so being exposed is not enough here.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
  // Toric makes the steep meridian's CZs and PZs visible, and Tab skips hidden widgets. It also
  // makes this the checked button, the only one of the geometry pair in the order below.
  Click(frame.RadioButtonGeometryToric);
  ASSERT_TRUE(frame.Fluo.Area->isVisible());
  const TOrthokResultRow& r = frame.Results;
  const std::vector<QWidget*> order = {r.M,
                                       r.CZ,
                                       r.PZ,
                                       r.A,
                                       r.CZs,
                                       r.PZs,
                                       frame.EditNumericDiameterA,
                                       frame.CheckBoxRoundResults,
                                       frame.RadioButtonGeometryToric,
                                       frame.EditSuggestionGeometry,
                                       frame.EditNumericSuggestionFleche,
                                       frame.DiaZO.CheckBoxMyopia,
                                       frame.DiaZO.EditNumericDiameterZOF,
                                       frame.DiaZO.EditNumericDiameterZOS,
                                       frame.ButtonAdjustCalc,
                                       frame.Fluo.Chart};
  order.front()->setFocus(Qt::TabFocusReason);
  for (std::size_t i = 1; i < order.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Stops at the first wrong widget, since one misplaced stop would shift the ones after it.
    ASSERT_EQ(QApplication::focusWidget(), order[i]) << "after " << order[i - 1]->objectName().toStdString();
  }
}

// The change flow fills the frame at every keystroke: what did not change is left as the practitioner sees it,
// what did is shown.
TEST_F(OrthokFirstTest, ARefillLeavesWhatDidNotChangeAndShowsWhatDid) {
  SetLanguageFolder(std::filesystem::path(TESSALUNE_SOURCE_DIR) / "resources" / "languages");
  ASSERT_TRUE(RegisterEnglishLanguageFile());
  // The interface language is shared by the whole process. The destructor puts French back even
  // when an ASSERT leaves the test early, so later tests find the texts they expect.
  struct FrenchAfterwards {
    ~FrenchAfterwards() { SetInterfaceLanguage(LanguageFrench); }
  } french;
  Measure(lmVOKM);
  // A toric suggestion against geometry 1, spherical: the disagreement is what turns the text red.
  Eye.SetDataText("SuggestionGeometry2", TranslateConstant("Toric"));
  Eye.SetDataInteger("Geometry2", 1);
  TFrameOrthokFirst frame;
  Wire(frame);
  frame.SetModel(lmVOKM);
  frame.FillFrame();
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  const auto colour = [&frame] { return frame.EditSuggestionGeometry->palette().color(QPalette::Text); };
  EXPECT_EQ(colour(), QColor(Qt::red));

  // The practitioner selects the suggestion to copy it while the frame is filled again.
  frame.EditSuggestionGeometry->setFocus();
  // Setting the text of a line edit drops its selection, even when the text is the same. A
  // selection that survives the refill therefore shows that the unchanged text was not written
  // again.
  QTest::keyClick(frame.EditSuggestionGeometry, Qt::Key_A, Qt::ControlModifier);
  ASSERT_EQ(frame.EditSuggestionGeometry->selectedText(), QStringLiteral("Torique"));
  frame.FillFrame();
  EXPECT_EQ(frame.EditSuggestionGeometry->selectedText(), QStringLiteral("Torique"));
  EXPECT_EQ(colour(), QColor(Qt::red));

  // In English the French text names no geometry: no longer red at the next filling.
  SetInterfaceLanguage(LanguageEnglish);
  // The record still holds the French word "Torique", which is compared with the geometry names of
  // the current language. The same text thus changes colour although the eye did not change.
  frame.FillFrame();
  EXPECT_EQ(colour(), QColor(Qt::black));
  SetInterfaceLanguage(LanguageFrench);
  frame.FillFrame();
  EXPECT_EQ(colour(), QColor(Qt::red));

  // A new suggestion, geometry and myopia control are shown.
  Eye.SetDataText("SuggestionGeometry2", TranslateConstant("Spheric"));
  Eye.SetDataInteger("Geometry2", 0);
  Eye.SetDataInteger("MyopiaControl", 1);
  frame.FillFrame();
  EXPECT_EQ(frame.EditSuggestionGeometry->text(), QStringLiteral("Sphérique"));
  EXPECT_EQ(colour(), QColor(Qt::red));
  EXPECT_TRUE(frame.RadioButtonGeometryToric->isChecked());
  EXPECT_FALSE(frame.RadioButtonGeometrySpheric->isChecked());
  EXPECT_TRUE(frame.Results.CZs->isVisible());
  EXPECT_TRUE(frame.DiaZO.CheckBoxMyopia->isChecked());
  EXPECT_FALSE(frame.DiaZO.EditNumericDiameterZOF->isEnabled());
}

TEST_F(OrthokFirstTest, NamedValuesAndTheSuggestionColour) {
  TFrameOrthokFirst frame;
  frame.SetEyeSource(&Eyes);
  frame.SetDiameter(10.6F);
  frame.SetSuggestionFleche(12);
  EXPECT_FLOAT_EQ(frame.GetDiameter(), 10.6F);
  EXPECT_FLOAT_EQ(frame.GetSuggestionFleche(), 12.0F);
  // A frame that was given no diameter answers NaN, not zero.
  EXPECT_TRUE(std::isnan(TFrameOrthokFirst().GetDiameter()));
  frame.SetRoundResults(false);
  EXPECT_FALSE(frame.GetRoundResults());
  frame.SetResults("CZ", 7.95F);
  EXPECT_FLOAT_EQ(frame.GetResults("CZ"), 7.95F);
  EXPECT_THROW(frame.GetResults("cz"), EBadDataNameException);

  const std::string spheric = TranslateConstant("Spheric"), toric = TranslateConstant("Toric");
  // The flags say whether spherical and toric are chosen. Agreement gives opaque black,
  // disagreement opaque red, and an empty suggestion with nothing chosen stays black.
  EXPECT_EQ(SuggestionGeometryColor(spheric, true, false), 0xFF000000u);
  EXPECT_EQ(SuggestionGeometryColor(spheric, false, true), 0xFFFF0000u);
  EXPECT_EQ(SuggestionGeometryColor(toric, true, false), 0xFFFF0000u);
  EXPECT_EQ(SuggestionGeometryColor(toric, false, true), 0xFF000000u);
  EXPECT_EQ(SuggestionGeometryColor("", false, false), 0xFF000000u);
  Eye.SetDataText("SuggestionGeometry2", toric);
  // Geometry stays spherical for the next three fillings while the suggestion goes toric,
  // spherical, toric: red, black, red. The colour has to be worked out again in both directions.
  Eye.SetDataInteger("Geometry2", 1);
  frame.FillFrame();
  EXPECT_EQ(frame.EditSuggestionGeometry->palette().color(QPalette::Text), QColor(Qt::red));
  Eye.SetDataText("SuggestionGeometry2", spheric);
  frame.FillFrame();
  EXPECT_EQ(frame.EditSuggestionGeometry->palette().color(QPalette::Text), QColor(Qt::black));
  Eye.SetDataText("SuggestionGeometry2", toric);
  frame.FillFrame();
  EXPECT_EQ(frame.EditSuggestionGeometry->palette().color(QPalette::Text), QColor(Qt::red));
  EXPECT_TRUE(frame.RadioButtonGeometrySpheric->isChecked());
  // With -1 no geometry is chosen, and the filling must clear the button checked before as well as
  // leave the other one off.
  Eye.SetDataInteger("Geometry2", -1);
  frame.FillFrame();
  EXPECT_FALSE(frame.RadioButtonGeometrySpheric->isChecked());
  EXPECT_FALSE(frame.RadioButtonGeometryToric->isChecked());
}

}  // namespace
