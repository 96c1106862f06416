// The orthokeratology follow-up frame on a real eye: calculation modes, the picture regions, the control hour,
// the mobility answer, the areas of each model and the advice of the warning orders.

#include "LensFramesFixture.h"
#include "ScriptedFollowUpDialogs.h"
#include "UnitTopographs.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "UnitMessageManager.h"
#include "UnitOrthokN.h"
#include "RecordFittingDialogs.h"

namespace {

// Adds a follow-up visit to the shared lens fixture: after FollowUp() the eye holds a worn lens
// under the old_ keys, against which the frame works out its pattern.
class OrthokNTest : public LensFramesFixture {
 protected:
  // A first lens computed and copied as the worn lens of follow-up 1, as the record editor does.
  void FollowUp() {
    // The lens must be computed before the loop below, which reads the results by name; a missing
    // one would be copied as NaN without any failure.
    Measure(lmVOKM);
    Eye.ComputeFluoOrResults(cmFluoImg, false);
    for (const char* key : {"CZ", "M", "PZ", "CZs", "A", "PZs", "diameter", "ZOF", "ZOS"})
      Eye.SetDataFloat(std::string("old_") + key, Eye.GetDataFloat(key, NaNf));
    Eye.SetDataInteger("old_Geometry", 1);
    Eye.SetDataInteger("old_model_id", lmVOKM);
    Eye.Position = 1;
  }
};

TEST_F(OrthokNTest, CalculationModesWriteThePatternIntoTheEye) {
  FollowUp();
  TFrameOrthokN frame;
  Wire(frame);
  // Change events are held while filling and released before the modes are switched, so that the
  // switches run as a user's would.
  frame.SetOnChangeEnabled(false);
  frame.FillFrame();
  frame.SetOnChangeEnabled(true);
  // Filling checks the spherical mode when none is stored and writes its zero pattern.
  EXPECT_TRUE(frame.RadioButtonCtrlSpheric1->isChecked());
  EXPECT_EQ(Eye.GetDataInteger("FluoCalculusMode", -9), 1);
  for (const char* key : {"FA_PeripheralFlat", "FA_PeripheralSteep", "KMes", "KsMes", "MMes", "CMes"})
    EXPECT_FLOAT_EQ(Eye.GetDataFloat(key, NaNf), 0.0F) << key;
  EXPECT_EQ(Eye.GetDataInteger("Geometry2", -9), 1);  // the worn lens's geometry

  // Toric mode.
  frame.RadioButtonCtrlSpheric3->setChecked(true);
  EXPECT_EQ(Eye.GetDataInteger("FluoCalculusMode", -9), 3);
  EXPECT_FLOAT_EQ(frame.GetFluoAnalysis("PeripheralFlat"), -0.05F);
  EXPECT_FLOAT_EQ(frame.GetFluoAnalysis("PeripheralSteep"), 0.15F);
  // The stored pattern is the track value with its sign turned: -0.05 on the flat side gives KMes
  // 0.05, and 0.15 on the steep side gives KsMes -0.15.
  EXPECT_FLOAT_EQ(Eye.GetDataFloat("KMes", NaNf), 0.05F);
  EXPECT_FLOAT_EQ(Eye.GetDataFloat("KsMes", NaNf), -0.15F);
  EXPECT_FLOAT_EQ(Eye.GetDataFloat("MMes", NaNf), 0.0F);
  EXPECT_NEAR(Eye.GetDataFloat("CMes", NaNf), -1.0F, 1e-5);
  // The toric mode replaces the worn lens's geometry 1 with 0, and mode 2 below does the same.
  EXPECT_EQ(Eye.GetDataInteger("Geometry2", -9), 0);
  // Switching the mode must leave the events as it found them, here enabled.
  EXPECT_TRUE(frame.OnChangeEnabled());

  // Mode 2: the previous lens computed again, the pattern is the difference.
  frame.RadioButtonCtrlSpheric2->setChecked(true);
  EXPECT_EQ(Eye.GetDataInteger("FluoCalculusMode", -9), 2);
  // CZ4, M4 and A4 belong to the lens computed again. The assertion stops the test if that
  // computation gave no result, since the differences below would mean nothing.
  const float cz4 = Eye.GetDataFloat("CZ4", NaNf);
  ASSERT_FALSE(std::isnan(cz4));
  // The directions differ: KMes is the computed lens minus the worn one, while MMes and CMes are
  // the worn lens minus the computed one. Swapping a pair would turn the sign of the pattern.
  EXPECT_NEAR(Eye.GetDataFloat("KMes", NaNf), cz4 - Eye.GetDataFloat("old_CZ", NaNf), 1e-5);
  EXPECT_NEAR(Eye.GetDataFloat("MMes", NaNf), Eye.GetDataFloat("old_M", NaNf) - Eye.GetDataFloat("M4", NaNf), 1e-5);
  EXPECT_NEAR(Eye.GetDataFloat("CMes", NaNf), Eye.GetDataFloat("old_A", NaNf) - Eye.GetDataFloat("A4", NaNf), 1e-5);
  EXPECT_NEAR(Eye.GetDataFloat("FA_PeripheralFlat", NaNf), frame.GetFluoAnalysis("PeripheralFlat"), 1e-5);
  EXPECT_EQ(Eye.GetDataInteger("Geometry2", -9), 0);

  // Back to spherical: zeros again.
  frame.RadioButtonCtrlSpheric1->setChecked(true);
  EXPECT_FLOAT_EQ(frame.GetFluoAnalysis("PeripheralFlat"), 0.0F);
  EXPECT_FLOAT_EQ(Eye.GetDataFloat("CMes", NaNf), 0.0F);
  // At least one change must be reported while the events are enabled; the next test expects none
  // while they are held.
  EXPECT_GT(Changes, 0);
}

TEST_F(OrthokNTest, TheHeldChangeEventsComeBackAsTheControllerLeftThem) {
  FollowUp();
  TFrameOrthokN frame;
  Wire(frame);
  frame.SetOnChangeEnabled(false);
  frame.FillFrame();
  // The mode is switched while the caller holds the events. If the frame ended by enabling them
  // itself instead of restoring their earlier state, it would lift a hold that is not its own.
  frame.RadioButtonCtrlSpheric3->setChecked(true);
  EXPECT_FALSE(frame.OnChangeEnabled());
  EXPECT_EQ(Changes, 0);
}

TEST_F(OrthokNTest, AClickOnThePictureChoosesTheRegionOfTheAnalysis) {
  // An outer click on a toric pattern at 90 degrees shows the steep track alone.
  FollowUp();
  TFrameOrthokN frame;
  frame.SetEyeSource(&Eyes);
  // The frame has to be shown, because isVisible is false for every child of a hidden window.
  frame.show();
  frame.FillFrame();
  frame.RadioButtonCtrlSpheric3->setChecked(true);
  TFluoPicture* picture = frame.ImageFluo();
  const double w = picture->width();
  // The click carries no position, so the region comes from the last mouse move, which must go
  // first. The width serves for both coordinates of the centre, as for a square picture.
  frame.ImageFluoMouseMove(picture, w / 2, w / 2 - 100);  // straight up, 100 px out
  frame.ImageFluoClick(picture);
  EXPECT_TRUE(frame.FluoTracks.PeripheralSteep->isVisible());
  EXPECT_FALSE(frame.FluoTracks.PeripheralFlat->isVisible());
  EXPECT_FALSE(frame.FluoTracks.Central->isVisible());
  EXPECT_EQ(frame.FluoTracks.LabelRegion->text(),
            QString::fromStdString(TranslateConstant("AnalysisEdgeClearanceSteep")));
  // 0.15 is the steep value that the toric mode has just set.
  EXPECT_EQ(frame.FluoTracks.LabelValue->text(), MmValueToString(0.15F));
  // Ten pixels from the centre falls in the central region, whose value in the toric pattern is 0.
  frame.ImageFluoMouseMove(picture, w / 2 + 10, w / 2);
  frame.ImageFluoClick(picture);
  EXPECT_TRUE(frame.FluoTracks.Central->isVisible());
  EXPECT_EQ(frame.FluoTracks.LabelValue->text(), QStringLiteral("0 µm"));
}

TEST_F(OrthokNTest, TabGoesDownTheFrameFromTheControlHourToTheChart) {
  FollowUp();
  TFrameOrthokN frame;
  Wire(frame);
  frame.SetEnabled(true);
  frame.resize(780, 1040);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  Flow(frame, nullptr);
  // The picture is what enables the delete button. Tab skips a disabled button, so without it the
  // second expected name would not be reached.
  QImage topo(40, 40, QImage::Format_RGB32);
  topo.fill(Qt::green);
  frame.SetImageTopography(topo);
  // From the morning, checked, the visible controls from the top of the frame down, each row from left to right;
  // of a group of radios Tab reaches the checked one.
  const std::vector<std::string> expected = {"ButtonOtherInformations",
                                             "ButtonDeleteTopography",
                                             "ButtonAnalyseTopography",
                                             "EditCZ1",
                                             "EditM1",
                                             "EditA1",
                                             "EditPZ1",
                                             "EditCZ2",
                                             "EditM2",
                                             "EditA2",
                                             "EditPZ2",
                                             "EditCZ",
                                             "EditM",
                                             "EditA",
                                             "EditPZ",
                                             "CheckBoxRoundResults",
                                             "ButtonEditDiameter",
                                             "CheckBoxMyopia",
                                             "EditNumericDiameterZOF",
                                             "EditNumericDiameterZOS",
                                             "TrackBarFluoAnalysisCentral",
                                             "RadioButtonGeometrySpheric",
                                             "ChartN"};
  frame.RadioButtonControlMorning->setFocus(Qt::TabFocusReason);
  std::vector<std::string> reached;
  // One Tab for each expected name keeps the loop finite even if the focus goes astray, and the
  // comparison at the end then shows the whole path taken.
  while (reached.size() < expected.size()) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    reached.push_back(QApplication::focusWidget()->objectName().toStdString());
  }
  EXPECT_EQ(reached, expected);
}

TEST_F(OrthokNTest, TheControlHourIsMirroredToTheOtherEyeAndKeepsTheChosenGeometry) {
  FollowUp();
  TFrameOrthokN frame;
  Wire(frame);
  frame.show();
  frame.FillFrame();
  Click(frame.RadioButtonGeometryToric);
  // The toric geometry is first chosen by hand. The worn lens has geometry 1, so a frame that took
  // it up again on a change of hour would turn this 0 back into 1.
  ASSERT_EQ(Eye.GetDataInteger("Geometry2", -9), 0);
  Click(frame.RadioButtonControlAfternoon);
  EXPECT_EQ(Eye.GetDataInteger("ControlInAfternoon", -9), 1);
  EXPECT_EQ(OtherSide.GetDataInteger("ControlInAfternoon", -9), 1);
  EXPECT_EQ(Eye.GetDataInteger("Geometry2", -9), 0);
  Click(frame.RadioButtonControlMorning);
  // Going back to the morning must write 0 over the mirrored 1 in the other eye, not merely leave
  // it alone.
  EXPECT_EQ(OtherSide.GetDataInteger("ControlInAfternoon", -9), 0);
  EXPECT_EQ(Eye.GetDataInteger("Geometry2", -9), 0);
}

TEST_F(OrthokNTest, TheRecordsFollowUpFrameMirrorsTheControlHourToTheOtherSideItsSourceNamesNow) {
  FollowUp();
  auto made = MakeRecordLensFrame(2, 1);
  // A cast to a reference throws std::bad_cast if the object made is of another type, so the test
  // cannot go on with a wrong frame.
  auto& frame = dynamic_cast<TFrameOrthokN&>(*made);
  Wire(frame);
  // The record editor's source: the sides it names change while the frame lives.
  TEyeData before, after;
  TFixedEyes eyes(&Eye, &before);
  frame.SetEyeSource(&eyes);
  frame.show();
  frame.FillFrame();
  // The source is redirected after the frame has been filled. The click must ask it again for the
  // other side: a pointer kept from the filling would write into the first one and leave the
  // second empty.
  eyes.Set(&Eye, &after);
  Click(frame.RadioButtonControlAfternoon);
  EXPECT_EQ(Eye.GetDataInteger("ControlInAfternoon", -9), 1);
  EXPECT_EQ(after.GetDataInteger("ControlInAfternoon", -9), 1);
  EXPECT_FALSE(before.DataIntegerExists("ControlInAfternoon"));
}

TEST_F(OrthokNTest, TheMobilityAnswerMovesOnlyThePeripheralTracksNearAlignment) {
  EXPECT_FLOAT_EQ(MobilityOffset(1), 0.1F);
  EXPECT_FLOAT_EQ(MobilityOffset(2), 0.0F);
  EXPECT_FLOAT_EQ(MobilityOffset(3), -0.1F);
  struct Case {
    int Mobility;
    float Flat, Steep;
    float FlatAfter, SteepAfter;
  };
  // A track from -0.1 to 0.1 takes the offset as its new value, it is not added: with mobility 3
  // the steep track goes from 0.05 to -0.1, not to -0.05. Tracks at -0.15, 0.2 and 0.3 are too far
  // from alignment and stay. The answer -1 moves nothing, even near alignment.
  const Case cases[] = {{1, 0.0F, 0.1F, 0.1F, 0.1F},
                        {3, -0.1F, 0.05F, -0.1F, -0.1F},
                        {2, 0.1F, 0.2F, 0.0F, 0.2F},
                        {1, -0.15F, 0.3F, -0.15F, 0.3F},
                        {-1, 0.05F, 0.05F, 0.05F, 0.05F}};
  FollowUp();
  TFrameOrthokN frame;
  ScriptedFollowUpDialogs dialogs;
  // The answers come from the script, so the click below does not wait for anyone to close a
  // dialog.
  frame.SetFollowUpDialogs(&dialogs);
  Wire(frame);
  frame.FillFrame();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Mobility);
    // Both tracks are set again for each row, since the previous answer may have moved them.
    frame.SetFluoAnalysis("PeripheralFlat", c.Flat);
    frame.SetFluoAnalysis("PeripheralSteep", c.Steep);
    // The second answer, 2, is the one expected back under BioCornealSegment.
    dialogs.OtherAnswers = TOtherInformationsAnswers{c.Mobility, 2, -1};
    frame.ButtonOtherInformations->click();
    EXPECT_NEAR(frame.GetFluoAnalysis("PeripheralFlat"), c.FlatAfter, 1e-5);
    EXPECT_NEAR(frame.GetFluoAnalysis("PeripheralSteep"), c.SteepAfter, 1e-5);
    EXPECT_EQ(Eye.GetDataInteger("BioMobility", -9), c.Mobility);
    EXPECT_EQ(Eye.GetDataInteger("BioCornealSegment", -9), 2);
    EXPECT_TRUE(frame.OnChangeEnabled());
  }
  // An unknown track name throws instead of returning a number that could pass for a reading.
  EXPECT_THROW(frame.GetFluoAnalysis("central"), EBadDataNameException);
}

TEST_F(OrthokNTest, TheTopographyAnalysisTakesTheWizardsAnswersAndDiameterIntoTheEye) {
  FollowUp();
  TFrameOrthokN frame;
  ScriptedFollowUpDialogs dialogs;
  frame.SetFollowUpDialogs(&dialogs);
  Wire(frame);
  frame.show();
  frame.FillFrame();
  // Filling shows the eye's answers in the wizard: none yet.
  EXPECT_EQ(dialogs.WizardAnswers.at("Diameter"), -1);
  // The answers are scripted only after the filling, which puts the eye's own answers into the
  // wizard and would overwrite them.
  dialogs.WizardAnswers["Diameter"] = 2;
  dialogs.WizardAnswers["KPS"] = 3;
  dialogs.ResultingDiameter = 10.4F;
  frame.ButtonAnalyseTopography->click();
  EXPECT_EQ(dialogs.WizardShown, 1);
  EXPECT_EQ(Eye.GetDataInteger("TopographyAnalysisDiameter", -9), 2);
  EXPECT_EQ(Eye.GetDataInteger("TopographyAnalysisKPS", -9), 3);
  // The wizard's resulting diameter goes to all three keys, so none of them keeps the earlier
  // lens's value.
  for (const char* key : {"diameter", "diameter1", "diameter2"}) EXPECT_FLOAT_EQ(Eye.GetDataFloat(key, NaNf), 10.4F);
  // Without the record's dialogs the frame opens nothing and leaves the eye's answers alone.
  frame.SetFollowUpDialogs(nullptr);
  frame.ButtonAnalyseTopography->click();
  EXPECT_EQ(Eye.GetDataInteger("TopographyAnalysisKPS", -9), 3);
}

TEST_F(OrthokNTest, TheImportButtonServesTheTomeyKeratometriesOnly) {
  FollowUp();
  TFrameOrthokN frame;
  Wire(frame);
  for (const auto& [topographer, shown] :
       std::vector<std::pair<int, bool>>{{0, false}, {toTms4, true}, {2, false}, {3, false}}) {
    // The topographer is set before each filling, which is when the button is shown or hidden. The
    // same frame serves all rows, so the button must also disappear again after toTms4.
    Eye.KeraTopograph = topographer;
    frame.FillFrame();
    EXPECT_EQ(!frame.ButtonImportTopography->isHidden(), shown) << "topographer " << topographer;
  }
}

TEST_F(OrthokNTest, EachModelShowsItsAreas) {
  // M is the text expected on the M label of the three result rows, or null for a model whose rows
  // are not checked.
  struct Case {
    TModel Model;
    bool Myopia, Topo, Fluo;
    const char* M;
  };
  const Case cases[] = {
      {lmVOKM, true, true, true, "M"}, {lmVOKH, false, false, true, "H"}, {lmVOKSendral, false, true, false, nullptr}};
  // One frame goes through all the models, so each has to bring back the areas that the model
  // before it hid, as the topography area does from lmVOKH to lmVOKSendral.
  TFrameOrthokN frame;
  frame.SetEyeSource(&Eyes);
  frame.show();
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.Model));
    Eye.SetDataInteger("model_id", c.Model);
    Eye.Position = 1;
    frame.SetModel(c.Model);
    frame.FillFrame();
    EXPECT_EQ(frame.DiaZO.CheckBoxMyopia->isVisible(), c.Myopia);
    EXPECT_EQ(frame.LayoutAnalyseTopo->isVisible(), c.Topo);
    EXPECT_EQ(frame.LayoutAnalysisFluo->isVisible(), c.Fluo);
    if (c.M) {
      for (const TOrthokResultRow* r : {&frame.Results1, &frame.Results2, &frame.Results})
        EXPECT_EQ(r->LabelM->text(), QString::fromLatin1(c.M)) << r->LabelM->objectName().toStdString();
    }
  }
}

TEST_F(OrthokNTest, AWarningOrderBecomesTheResultAdvice) {
  // SendWarningOrder is given no frame, so the order has to reach the label through this
  // publisher, which must be in place before anything is sent.
  SetWarningOrderPublisher(&TWarningOrderManager::Default());
  TFrameOrthokN frame;
  frame.resize(780, 1000);
  frame.show();
  // Pixels of the label drawn in a strong red.
  const auto redPixels = [&frame] {
    // The label is grabbed as it is drawn, so the check covers the colour really painted and not
    // just a property.
    const QImage shown = frame.LabelResultAdvice->grab().toImage();
    int count = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) {
        const QColor c = shown.pixelColor(x, y);
        // The colour 0xFFDC143C has red 220, green 20 and blue 60 and passes all three limits.
        // Black, grey or white text cannot, as its three channels are equal.
        if (c.red() > 150 && c.green() < 90 && c.blue() < 120) ++count;
      }
    return count;
  };
  frame.SetAdviceResultText(QStringLiteral("Lentille trop serrée"), 0xFFDC143Cu);
  // Shows that the counter does find red text; otherwise the zero at the end would prove nothing.
  ASSERT_GT(redPixels(), 0);
  SendWarningOrder(this, 3, "Choisir le résultat fluo");
  EXPECT_EQ(frame.LabelResultAdvice->text(), QStringLiteral("Choisir le résultat fluo"));
  // Advice is shown in the label's normal text colour.
  EXPECT_EQ(redPixels(), 0);
}

TEST_F(OrthokNTest, TheTopographyPictureMakesTheDeleteButtonUsable) {
  TFrameOrthokN frame;
  EXPECT_FALSE(frame.ButtonDeleteTopography->isEnabled());
  // Without topography: a light empty frame with its short text, not a dark square.
  const auto light = [&frame] {
    const QImage shown = frame.ImageTopoDiff->grab().toImage();
    // Two points near the edges are sampled, at the top centre and the bottom left, to keep clear
    // of a text in the middle.
    return shown.pixelColor(shown.width() / 2, 4).lightness() > 200 &&
           shown.pixelColor(4, shown.height() - 5).lightness() > 200;
  };
  EXPECT_EQ(frame.ImageTopoDiff->EmptyText().toStdString(), TranslateConstant("NoTopography"));
  EXPECT_TRUE(light());
  QImage topo(40, 40, QImage::Format_RGB32);
  topo.fill(Qt::green);
  frame.SetImageTopography(topo);
  EXPECT_TRUE(frame.ButtonDeleteTopography->isEnabled());
  EXPECT_EQ(frame.ImageTopoDiff->Image().pixelColor(5, 5), QColor(Qt::green));
  // A failed deletion leaves the picture as it was.
  frame.SetOnDeleteTopography([](QObject*) { throw std::runtime_error("serveur injoignable"); });
  // The handler's exception must be caught before it leaves the click, since Qt does not support
  // exceptions thrown through its signals and slots. The user gets one message instead.
  frame.ButtonDeleteTopography->click();
  EXPECT_TRUE(frame.ButtonDeleteTopography->isEnabled());
  ASSERT_EQ(Dialogs->Messages.size(), 1u);
  // This handler does nothing itself, so the frame must clear the picture and disable the button
  // once the handler returns without throwing.
  frame.SetOnDeleteTopography([](QObject*) {});
  frame.ButtonDeleteTopography->click();
  EXPECT_FALSE(frame.ButtonDeleteTopography->isEnabled());
  EXPECT_TRUE(frame.ImageTopoDiff->Image().isNull());
  EXPECT_TRUE(light());
}

}  // namespace
