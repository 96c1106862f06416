// The record editor against the real server of build/dist, with stand-in lens frames, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QVariantAnimation>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ClientCoreTestSupport.h"
#include "EditNumerique.h"
#include "RecordTestSupport.h"
#include "ServerProcess.h"
#include "StandInFrames.h"
#include "UnitAdvisorPreferences.h"
#include "UnitClientModuleVusk.h"
#include "UnitConfig.h"
#include "UnitDialogs.h"
#include "UnitFormNotes.h"
#include "UnitFormatSettings.h"
#include "UnitFrameRecord.h"
#include "UnitImage.h"
#include "UnitLens.h"
#include "UnitMarquee.h"
#include "UnitMaterials.h"
#include "UnitRecord.h"
#include "UnitTopographs.h"
#include "UnitWidgetTags.h"

using nlohmann::ordered_json;

namespace {

int ItemTagOf(const QComboBox* Combo);

class FrameRecord : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A failed start is just noted in Ready; SetUp asserts it for each test and prints the
    // server's error output.
    StartSuiteServer(Home, Server, Ready);
    LensCatalog.Load();
    BuildMaterialsTable();
  }
  static void TearDownTestSuite() { StopSuiteServer(Home, Server); }
  void SetUp() override {
    ASSERT_TRUE(Ready) << ReadAll(Home->Path / "stderr.txt");
    ConnectModule(Module, *Server);
    // A default installation is set each time, so nothing configured earlier affects the test.
    Config().SetInstallation(TPartnerInstallation{});
    PreviousDialogs = SetDialogs(Dialogs);
    // A fatal failure inside the helper leaves the helper alone; this wrapper makes it end SetUp
    // too, before an editor is opened with ids of 0.
    ASSERT_NO_FATAL_FAILURE(AddPractitionerAndWearer(Module, UserId, WearerId));
    Editor = std::make_unique<TFrameRecord>(Frames);
    Editor->resize(1400, 900);
    Editor->show();
    // Many tests send keys to the focused widget, and there is none until the window is active.
    QApplication::setActiveWindow(Editor.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Editor.get()));
  }
  void TearDown() override {
    // The editor goes first, while the module, the dialogs and the frames it works with still
    // exist.
    Editor.reset();
    // The module is a member of the fixture and dies with it, so the global pointer must not keep
    // its address.
    ClientModuleVusk = nullptr;
    SetDialogs(PreviousDialogs);
  }

  // The measurements of a first ortho-k lens, typed field by field.
  // A new record in a window of a laptop's height, the previous lens's group open.
  void OpenNewRecordWithThePreviousLensShown() {
    Editor->resize(1100, 600);
    Editor->Init(WearerId, 0, UserId, 1);
    Named<TExpander>(*Editor, "ExpanderOldLens")->setVisible(true);
    Named<TExpander>(*Editor, "ExpanderOldLens")->SetIsExpanded(true);
    // Layout changes are carried out by posted events; without this the tests would measure
    // visible areas from before the group opened.
    QApplication::processEvents();
  }
  // The four arguments vary between tests; the cylinder (-0.50 at 180), the eccentricities, the
  // iris diameter and the pupil are fixed. The axis is the last argument but is typed between the
  // two radii. Family 2 is chosen last, when every measurement is in place.
  void TypeOrthoKEye(const char* Sph, const char* Kf, const char* Ks, const char* Axe) {
    Type(Named<TEditNumeric>(*Editor, "NbRefraSPH"), Sph);
    Type(Named<TEditNumeric>(*Editor, "NbRefraCYL"), "-0.50");
    Type(Named<TEditNumeric>(*Editor, "NbRefraAXE"), "180");
    Type(Named<TEditNumeric>(*Editor, "NbKeraKf"), Kf);
    Type(Named<TEditNumeric>(*Editor, "NbKeraAxe"), Axe);
    Type(Named<TEditNumeric>(*Editor, "NbKeraKs"), Ks);
    Type(Named<TEditNumeric>(*Editor, "NbKeraEf"), "0.55");
    Type(Named<TEditNumeric>(*Editor, "NbKeraEs"), "0.45");
    Type(Named<TEditNumeric>(*Editor, "NbBioDHIV"), "11.6");
    Type(Named<TEditNumeric>(*Editor, "NbBioPup"), "4");
    Choose(Named<QComboBox>(*Editor, "ComboBoxTypes"), 2);
  }

  static inline std::unique_ptr<TTempDir> Home;
  static inline std::unique_ptr<TServerProcess> Server;
  static inline bool Ready = false;
  TClientModuleVusk Module;
  std::shared_ptr<TRecordingDialogs> Dialogs = std::make_shared<TRecordingDialogs>();
  std::shared_ptr<IDialogs> PreviousDialogs;
  TStandInRecordParts Frames;
  int UserId = 0, WearerId = 0;
  std::unique_ptr<TFrameRecord> Editor;
};

// With no current item the data is an invalid variant and this gives 0, the same as a real tag of
// 0, so tests that care about an empty selection check currentIndex.
int ItemTagOf(const QComboBox* Combo) { return Combo->currentData(WidgetTags::TagRole).toInt(); }

// The fluorescein picture the active frame shows (an empty one when none).
TRgbaImage PictureOf(TEyeRecord* Controller) {
  // No controller, no active frame and no picture all come back as an empty image, so callers
  // compare pictures without checking each case.
  if (!Controller || !Controller->ActiveFrame()) return {};
  const auto picture = Controller->ActiveFrame()->ImageFluoPicture();
  return picture ? *picture : TRgbaImage();
}

}  // namespace

TEST_F(FrameRecord, ANewRecordOpensWithServerIdsThePreferredTopographerAndScales) {
  // A record id of 0 asks for a new record; the tests that reopen one pass its id here.
  Editor->Init(WearerId, 0, UserId, 1);
  TEyeData* right = Editor->GetEyeEnabled();
  TEyeData* left = Editor->GetEyeDisabled();
  EXPECT_EQ(Editor->ActiveSide(), esRight);
  EXPECT_EQ(right->EyeSide, esRight);
  EXPECT_EQ(left->EyeSide, esLeft);
  EXPECT_GT(right->RecordId, 0);
  // Both eyes belong to one record, and each has an id of its own.
  EXPECT_EQ(left->RecordId, right->RecordId);
  EXPECT_GT(right->EyeId, 0);
  EXPECT_GT(left->EyeId, 0);
  EXPECT_NE(left->EyeId, right->EyeId);
  EXPECT_EQ(right->KeraTopograph, 3);
  EXPECT_EQ(ItemTagOf(Named<QComboBox>(*Editor, "ComboTopographs")), 3);
  EXPECT_EQ(Named<QTabBar>(*Editor, "TabControlEnabledEye")->currentIndex(), 0);
  EXPECT_EQ(Named<QTabBar>(*Editor, "TabControlEnabledEye")->count(), 2);
  EXPECT_EQ(Named<QComboBox>(*Editor, "ComboScaleVL")->currentData(WidgetTags::TagRole).toInt(),
            static_cast<int>(AdvisorPreferences.VisualAcuityScaleVL));
  EXPECT_EQ(Named<QLabel>(*Editor, "LabelEyeEnabled")->text(), "Oeil droit");
  EXPECT_TRUE(Editor->Model().ChangesTaken());
  EXPECT_TRUE(Dialogs->Shown.empty());
}

TEST_F(FrameRecord, ANewRecordThatTheServerRefusesLeavesNoEditorOnRecordZero) {
  // A wearer the server does not know: the record cannot be created; the failure reaches the caller.
  EXPECT_ANY_THROW(Editor->Init(987654, 0, UserId, 1));
}

// The same correction written with a negative cylinder: the sphere takes in the cylinder (-2 + 1 =
// -1), the cylinder changes sign (-1) and the axis turns by 90 (30 + 90 = 120). The axis is
// already there, so the turn happens when the cylinder is typed.
TEST_F(FrameRecord, TypingAPositiveCylinderTransposesIt) {
  Editor->Init(WearerId, 0, UserId, 1);
  Type(Named<TEditNumeric>(*Editor, "NbRefraSPH"), "-2");
  Type(Named<TEditNumeric>(*Editor, "NbRefraAXE"), "30");
  Type(Named<TEditNumeric>(*Editor, "NbRefraCYL"), "1");
  EXPECT_FLOAT_EQ(Named<TEditNumeric>(*Editor, "NbRefraSPH")->Value(), -1.0F);
  EXPECT_FLOAT_EQ(Named<TEditNumeric>(*Editor, "NbRefraCYL")->Value(), -1.0F);
  EXPECT_FLOAT_EQ(Named<TEditNumeric>(*Editor, "NbRefraAXE")->Value(), 120.0F);
  EXPECT_FLOAT_EQ(Editor->GetEyeEnabled()->RefraSPH, -1.0F);
  EXPECT_FLOAT_EQ(Editor->GetEyeEnabled()->RefraCYL, -1.0F);
  EXPECT_FLOAT_EQ(Editor->GetEyeEnabled()->RefraAXE, 120.0F);
}

// The practitioner's keystrokes into the refraction, each step from the focused editor or from the one it
// starts in, every step left with Tab; what is stored is read back from the server.
TEST_F(FrameRecord, APositiveCylinderIsTransposedOnceItsAxisIsKnownWhicheverComesLast) {
  struct TStep {
    const char* Start;  // nullptr: the editor the previous Tab reached
    const char* Keys;
  };
  struct TCase {
    const char* Name;
    std::vector<TStep> Steps;
    float Sph, Cyl, Axe;
  };
  // An axis of 120 turns to 210, which is 30 within the half circle. After the turn, 1.5 corrects
  // the cylinder as typed: -2 + 1.5 = -0.5. In the last case -1.5 replaces the shown sphere, which
  // is -2.5 in the typed form with cylinder 1, so a cylinder of 1.5 gives -2.5 + 1.5 = -1.
  const std::vector<TCase> cases = {
      {"tab order", {{"NbRefraSPH", "-2"}, {nullptr, "1"}, {nullptr, "30"}}, -1, -1, 120},
      {"axis first", {{"NbRefraAXE", "30"}, {"NbRefraSPH", "-2"}, {nullptr, "1"}}, -1, -1, 120},
      {"left and re-entered",
       {{"NbRefraSPH", "-2"}, {nullptr, "1"}, {nullptr, "30"}, {"NbRefraCYL", ""}, {nullptr, ""}},
       -1,
       -1,
       120},
      {"axis retyped", {{"NbRefraSPH", "-2"}, {nullptr, "1"}, {nullptr, "30"}, {"NbRefraAXE", "120"}}, -1, -1, 120},
      // -2.00 +1.00 x120 in the six orders of its fields: the field typed after the turn belongs to it too.
      {"sphere, cylinder, axis", {{"NbRefraSPH", "-2"}, {nullptr, "1"}, {nullptr, "120"}}, -1, -1, 30},
      {"sphere, axis, cylinder", {{"NbRefraSPH", "-2"}, {"NbRefraAXE", "120"}, {"NbRefraCYL", "1"}}, -1, -1, 30},
      {"cylinder, sphere, axis", {{"NbRefraCYL", "1"}, {"NbRefraSPH", "-2"}, {"NbRefraAXE", "120"}}, -1, -1, 30},
      {"cylinder, axis, sphere", {{"NbRefraCYL", "1"}, {nullptr, "120"}, {"NbRefraSPH", "-2"}}, -1, -1, 30},
      {"axis, sphere, cylinder", {{"NbRefraAXE", "120"}, {"NbRefraSPH", "-2"}, {nullptr, "1"}}, -1, -1, 30},
      {"axis, cylinder, sphere", {{"NbRefraAXE", "120"}, {"NbRefraCYL", "1"}, {"NbRefraSPH", "-2"}}, -1, -1, 30},
      // Corrections after the turn: a positive cylinder corrects the one typed (-2.00 +1.50 x120); a cylinder not
      // above 0, a sphere or an axis typed over a value shown corrects what is shown.
      {"positive cylinder corrected",
       {{"NbRefraSPH", "-2"}, {nullptr, "1"}, {nullptr, "120"}, {"NbRefraCYL", "1.5"}},
       -0.5F,
       -1.5F,
       30},
      {"positive cylinder corrected after the sphere typed last",
       {{"NbRefraCYL", "1"}, {nullptr, "120"}, {"NbRefraSPH", "-2"}, {"NbRefraCYL", "1.5"}},
       -0.5F,
       -1.5F,
       30},
      {"negative cylinder corrected",
       {{"NbRefraSPH", "-2"}, {nullptr, "1"}, {nullptr, "120"}, {"NbRefraCYL", "-1.5"}},
       -1,
       -1.5F,
       30},
      {"shown sphere corrected, then the cylinder",
       {{"NbRefraSPH", "-2"}, {nullptr, "1"}, {nullptr, "120"}, {"NbRefraSPH", "-1.5"}, {"NbRefraCYL", "1.5"}},
       -1,
       -1.5F,
       30},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new record for each case, so no value typed in one case is there in the next.
    Editor->Init(WearerId, 0, UserId, 1);
    const int recordId = Editor->GetEyeEnabled()->RecordId;
    for (const TStep& step : c.Steps) {
      if (step.Start) {
        TEditNumeric* start = Named<TEditNumeric>(*Editor, step.Start);
        start->setFocus();
        ASSERT_TRUE(start->hasFocus()) << start->objectName().toStdString();
      }
      QWidget* focused = QApplication::focusWidget();
      ASSERT_NE(focused, nullptr);
      // A step with empty keys passes through the field with Tab alone; leaving a field unchanged
      // must not turn the values a second time.
      if (*step.Keys) {
        // The selection makes the keys replace the value shown instead of adding to it. The cast
        // relies on every step landing on a line edit.
        static_cast<QLineEdit*>(focused)->selectAll();
        QTest::keyClicks(focused, step.Keys);
      }
      QTest::keyClick(focused, Qt::Key_Tab);
    }
    Editor->CloseNotes();
    Editor->SaveRecord(true);
    // Opened again by its id, so the values compared below are those the server holds.
    Editor->Init(WearerId, recordId, UserId, 1);
    const TEyeData* stored = Editor->GetEyeEnabled();
    EXPECT_FLOAT_EQ(stored->RefraSPH, c.Sph);
    EXPECT_FLOAT_EQ(stored->RefraCYL, c.Cyl);
    EXPECT_FLOAT_EQ(stored->RefraAXE, c.Axe);
  }
}

// The keratometry unit only changes how the measures are shown: switched back and forth with the keyboard, the
// record closes as it was; a value typed in dioptres is stored as the radius it gives.
TEST_F(FrameRecord, SwitchingTheKeratometryUnitStoresNothingNew) {
  Editor->Init(WearerId, 0, UserId, 1);
  const int recordId = Editor->GetEyeEnabled()->RecordId;
  Type(Named<TEditNumeric>(*Editor, "NbKeraKf"), "7.85");
  Type(Named<TEditNumeric>(*Editor, "NbKeraAxe"), "10");
  Type(Named<TEditNumeric>(*Editor, "NbKeraKs"), "7.70");
  Editor->CloseNotes();
  Editor->SaveRecord(true);
  // The whole record as text, so a change in any field shows, not just in the radii.
  const std::string stored = Module.GetWearerRecord(recordId, -1).dump();

  QComboBox* unit = Named<QComboBox>(*Editor, "ComboBoxSwitchEdit");
  unit->setFocus();
  ASSERT_TRUE(unit->hasFocus());
  // The unit starts at index 0, and five keys take it to 1, 0, 1, 0, 1. The odd number leaves it
  // in dioptres for the rest of the test.
  for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Down, Qt::Key_Up, Qt::Key_Down}) {
    QTest::keyClick(unit, key);
    // Whatever the unit, the flat radius shown is 7.85 mm.
    const float shown = Named<TEditNumeric>(*Editor, "NbKeraKf")->Value();
    // The value is turned back into a radius according to the unit shown. The margin covers the
    // rounding of the display: 7.85 mm is about 42.99 dioptres, which gives back roughly 7.851.
    EXPECT_NEAR(TRecordEditorLogic::KeraFromDisplay(shown, unit->currentIndex() == 0), 7.85F, 0.005F);
  }
  ASSERT_EQ(unit->currentIndex(), 1);  // "Dioptries"
  Editor->CloseNotes();
  Editor->SaveRecord(true);
  EXPECT_EQ(Module.GetWearerRecord(recordId, -1).dump(), stored);

  // Another measure typed runs the change flow, which reads every editor back: the radii stay.
  Type(Named<TEditNumeric>(*Editor, "NbBioPup"), "4");
  Editor->CloseNotes();
  Editor->SaveRecord(true);
  const auto back = Module.GetWearerRecord(recordId, -1);
  for (const char* key : {"eye_k_flat", "eye_k_steep"})
    EXPECT_EQ(back["od"][key], ordered_json::parse(stored)["od"][key]) << key;

  // Typed in dioptres, 43.00 is the radius 337.5 / 43.
  Type(Named<TEditNumeric>(*Editor, "NbKeraKf"), "43.00");
  Editor->CloseNotes();
  Editor->SaveRecord(true);
  Editor->Init(WearerId, recordId, UserId, 1);
  // The expected radius comes from the editor's own conversion, about 7.849 mm, with false for a
  // value not in millimetres.
  EXPECT_FLOAT_EQ(Editor->GetEyeEnabled()->KeraKf, TRecordEditorLogic::KeraFromDisplay(43.0F, false));
  // Retyping the flat radius must leave the steep one at 7.70, although it too is on show in
  // dioptres.
  EXPECT_FLOAT_EQ(Editor->GetEyeEnabled()->KeraKs, 7.70F);
}

// Enter takes the practitioner from one measurement to the next, as typed into whatever has the focus.
TEST_F(FrameRecord, EnterWalksTheKeratometryDownToTheIrisDiameter) {
  Editor->Init(WearerId, 0, UserId, 1);
  // The test sets the focus this once; from here on Enter has to move it.
  Named<TEditNumeric>(*Editor, "NbKeraKf")->setFocus();
  // Each row pairs the text to type with the editor that must have the focus after Enter, so a
  // break in the chain is reported at the step where it happens.
  const struct {
    const char* Text;
    TEditNumeric* Next;
  } steps[] = {{"7.85", Named<TEditNumeric>(*Editor, "NbKeraAxe")},
               {"10", Named<TEditNumeric>(*Editor, "NbKeraKs")},
               {"7.66", Named<TEditNumeric>(*Editor, "NbKeraEf")},
               {"0.52", Named<TEditNumeric>(*Editor, "NbKeraEs")},
               {"0.47", Named<TEditNumeric>(*Editor, "NbBioDHIV")}};
  for (const auto& step : steps) {
    QWidget* typed = QApplication::focusWidget();
    ASSERT_NE(typed, nullptr);
    QTest::keyClicks(typed, QString::fromLatin1(step.Text));
    QTest::keyClick(typed, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), step.Next)
        << "after " << step.Text << " the focus is on "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
  }
  // The last field is also left with Enter, since a value reaches the eye data when its editor is
  // done with.
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("11.6"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_FLOAT_EQ(Editor->GetEyeEnabled()->BioDHIV, 11.6F);
  EXPECT_FLOAT_EQ(Editor->GetEyeEnabled()->KeraEs, 0.47F);
}

// In a window too short for every measurement, the editor Enter moves to is scrolled into view: what the
// practitioner types is seen.
TEST_F(FrameRecord, EnterBringsTheNextMeasurementIntoView) {
  OpenNewRecordWithThePreviousLensShown();
  Named<TEditNumeric>(*Editor, "NbOldRO")->setFocus();
  // One value for each field of the previous lens, in the order Enter visits them.
  for (const char* value : {"7.80", "7.90", "9.60", "-2.00", "-0.50", "90"}) {
    QWidget* typed = QApplication::focusWidget();
    ASSERT_NE(typed, nullptr);
    QTest::keyClicks(typed, QString::fromLatin1(value));
    QTest::keyClick(typed, Qt::Key_Return);
    // Scrolling and layout may still be pending after the key, and the visible area is read just
    // below.
    QApplication::processEvents();
    QWidget* next = QApplication::focusWidget();
    ASSERT_NE(next, nullptr);
    // The visible region is clipped by the scroll area, so it has the editor's full size when no
    // edge is cut off.
    EXPECT_EQ(next->visibleRegion().boundingRect().size(), next->size())
        << next->objectName().toStdString() << " has the focus but is not wholly in view";
  }
  // The fifth value is in the cylinder's field, which shows that the focus moved on by one field
  // at a time.
  EXPECT_FLOAT_EQ(Named<TEditNumeric>(*Editor, "NbOldROCYL")->Value(), -0.50F);
}

// Tab after the previous lens's addition goes back to the sphere, and the addition typed is kept.
TEST_F(FrameRecord, TabAfterThePreviousLensAdditionGoesBackToTheSphere) {
  OpenNewRecordWithThePreviousLensShown();
  // A click gives the focus the way the practitioner would, and the assertion below confirms that
  // the editor could be reached.
  QTest::mouseClick(Named<TEditNumeric>(*Editor, "NbOldROADD"), Qt::LeftButton);
  ASSERT_EQ(QApplication::focusWidget(), Named<TEditNumeric>(*Editor, "NbOldROADD"));
  QTest::keyClicks(QApplication::focusWidget(), "1.50");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QApplication::processEvents();
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  EXPECT_EQ(QApplication::focusWidget(), Named<TEditNumeric>(*Editor, "NbRefraSPH"))
      << QApplication::focusWidget()->objectName().toStdString();
  // The sphere stands far from the field just left, so it must also be scrolled wholly into view.
  EXPECT_EQ(Named<TEditNumeric>(*Editor, "NbRefraSPH")->visibleRegion().boundingRect().size(),
            Named<TEditNumeric>(*Editor, "NbRefraSPH")->size());
  EXPECT_FLOAT_EQ(Editor->GetEyeEnabled()->OldAdd, 1.50F);
  // Shift+Tab still goes back the usual way.
  QTest::mouseClick(Named<TEditNumeric>(*Editor, "NbOldROADD"), Qt::LeftButton);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), Named<TEditNumeric>(*Editor, "NbOldROAXE"));
}

// The previous lens typed from its name with Enter between the fields: each value lands in its own field.
TEST_F(FrameRecord, EnterAfterThePreviousLensNameGoesOnToItsRadius) {
  OpenNewRecordWithThePreviousLensShown();
  QTest::mouseClick(Named<QLineEdit>(*Editor, "EdtOldNameLens"), Qt::LeftButton);
  ASSERT_EQ(QApplication::focusWidget(), Named<QLineEdit>(*Editor, "EdtOldNameLens"));
  QTest::keyClicks(QApplication::focusWidget(), "Ancienne RGP");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  // Nothing here sets the focus, so a key press that strayed would put a radius in the name or in
  // another field; all of them are checked below.
  for (const char* value : {"7.80", "7.90"}) {
    QTest::keyClicks(QApplication::focusWidget(), value);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  }
  QApplication::processEvents();
  EXPECT_EQ(Named<QLineEdit>(*Editor, "EdtOldNameLens")->text().toStdString(), "Ancienne RGP");
  EXPECT_FLOAT_EQ(Named<TEditNumeric>(*Editor, "NbOldRO")->Value(), 7.80F);
  EXPECT_FLOAT_EQ(Named<TEditNumeric>(*Editor, "NbOldRpo")->Value(), 7.90F);
  const TEyeData& eye = *Editor->GetEyeEnabled();
  EXPECT_EQ(eye.OldName, "Ancienne RGP");
  EXPECT_FLOAT_EQ(eye.OldRO, 7.80F);
}

// A practitioner with no preferred orthokeratology model chooses one; measurements typed afterwards keep it.
TEST_F(FrameRecord, WithoutAPreferredOrthoKModelTheChosenOneStaysWhileMeasurementsAreTyped) {
  // -1 stands for no preferred model, so choosing the family leaves the model list at index -1.
  AdvisorPreferences.PreferedLensVOKMyopia = -1;
  Editor->Init(WearerId, 0, UserId, 1);
  TypeOrthoKEye("-2.25", "7.92", "7.74", "172");
  EXPECT_EQ(Named<QComboBox>(*Editor, "ComboBoxModels")->currentIndex(), -1) << "no default model without a preference";
  Choose(Named<QComboBox>(*Editor, "ComboBoxModels"), lmVOKM);
  ASSERT_EQ(Editor->GetEyeEnabled()->Model(), lmVOKM);
  ASSERT_FALSE(PictureOf(Editor->EyeRecord()).IsEmpty());
  const float k = Editor->GetEyeEnabled()->GetDataFloat("CZ", NAN);
  // Two kinds of measurement, a radius and the sphere; each makes the editor work out the lens
  // again, and the chosen model must survive both.
  Type(Named<TEditNumeric>(*Editor, "NbKeraKs"), "7.70");
  Type(Named<TEditNumeric>(*Editor, "NbRefraSPH"), "-2.50");
  EXPECT_EQ(Editor->GetEyeEnabled()->Model(), lmVOKM);
  EXPECT_EQ(ItemTagOf(Named<QComboBox>(*Editor, "ComboBoxModels")), static_cast<int>(lmVOKM));
  EXPECT_FALSE(PictureOf(Editor->EyeRecord()).IsEmpty());
  EXPECT_FALSE(std::isnan(Editor->GetEyeEnabled()->GetDataFloat("CZ", NAN)));
  EXPECT_FALSE(std::isnan(k));
  // Another family still leaves the choice to the practitioner.
  Choose(Named<QComboBox>(*Editor, "ComboBoxTypes"), 0);
  // The choice is kept within its family and is not carried to another one.
  EXPECT_NE(Editor->GetEyeEnabled()->Model(), lmVOKM);
}

TEST_F(FrameRecord, KeratometryInDioptresShowsAndStoresMillimetres) {
  Editor->Init(WearerId, 0, UserId, 1);
  Type(Named<TEditNumeric>(*Editor, "NbKeraKf"), "7.5");
  EXPECT_FLOAT_EQ(Editor->GetEyeEnabled()->KeraKf, 7.5F);
  Named<QComboBox>(*Editor, "ComboBoxSwitchEdit")->setCurrentIndex(1);
  EXPECT_FALSE(Editor->IsMeasureUnitMm);
  // 337.5 / 7.5 = 45, written in the editor's own format.
  EXPECT_EQ(Named<TEditNumeric>(*Editor, "NbKeraKf")->text(),
            Named<TEditNumeric>(*Editor, "NbKeraKf")->FormatValue(45.0F));
  // The bounds follow the unit as well. Dioptres fall as the radius grows, so the low bound here
  // belongs to a large radius: 39.24 is about 8.60 mm.
  EXPECT_FLOAT_EQ(Named<TEditNumeric>(*Editor, "NbKeraKf")->LowMinBound(), 39.24F);
  Type(Named<TEditNumeric>(*Editor, "NbKeraKs"), "45");
  // What is typed is 45 dioptres and what is stored is the radius; the margin allows for the
  // division in floating point.
  EXPECT_NEAR(Editor->GetEyeEnabled()->KeraKs, 7.5F, 1e-5);
  Named<QComboBox>(*Editor, "ComboBoxSwitchEdit")->setCurrentIndex(0);
  EXPECT_EQ(Named<TEditNumeric>(*Editor, "NbKeraKs")->text(),
            Named<TEditNumeric>(*Editor, "NbKeraKs")->FormatValue(7.5F));
}

TEST_F(FrameRecord, KeratoconusShowsTheWarningAndKeepsTheFamily) {
  Editor->Init(WearerId, 0, UserId, 1);
  // A family is chosen first, so that staying on it can be told from having none.
  Choose(Named<QComboBox>(*Editor, "ComboBoxTypes"), 0);
  // Messages from the steps so far are dropped; the count below is for the refused choice alone.
  Dialogs->Shown.clear();
  Choose(Named<QComboBox>(*Editor, "ComboBoxTypes"), 3);
  ASSERT_EQ(Dialogs->Shown.size(), 1u);
  EXPECT_EQ(Dialogs->Shown[0], TranslateConstant("WarnKeratocone"));
  // The combo goes back to the family it had, so the refused entry does not stay selected.
  EXPECT_EQ(Named<QComboBox>(*Editor, "ComboBoxTypes")->currentData(WidgetTags::TagRole).toInt(), 0);
}

TEST_F(FrameRecord, AReversedKeratometryRaisesTheBandMessageAndRedLabels) {
  Editor->Init(WearerId, 0, UserId, 1);
  // The flat radius must not be smaller than the steep one: 7.7 against 7.9 is reversed and marks
  // both labels. Retyping the steep one as 7.6 puts them in order again.
  TypeOrthoKEye("-3", "7.7", "7.9", "10");
  EXPECT_TRUE(Named<QLabel>(*Editor, "LabelKf")->styleSheet().contains("FF0000"));
  EXPECT_TRUE(Named<QLabel>(*Editor, "LabelKs")->styleSheet().contains("FF0000"));
  Type(Named<TEditNumeric>(*Editor, "NbKeraKs"), "7.6");
  EXPECT_FALSE(Named<QLabel>(*Editor, "LabelKf")->styleSheet().contains("FF0000"));
}

// A keystroke shows the eye in its lens frame more than once; the frame's settings for the model are applied
// once per change, and again for a model chosen.
TEST_F(FrameRecord, AKeystrokeAppliesTheFrameSettingsOnce) {
  Editor->Init(WearerId, 0, UserId, 1);
  TypeOrthoKEye("-3.00", "7.80", "7.65", "10");
  auto* frame = dynamic_cast<TStandInFrame*>(Editor->EyeRecord()->ActiveFrame());
  ASSERT_NE(frame, nullptr);
  // The steep radius starts at 7.65, so both values are real changes.
  for (const char* ks : {"7.60", "7.65"}) {
    const int before = frame->SettingsCount;
    Type(Named<TEditNumeric>(*Editor, "NbKeraKs"), ks);
    EXPECT_EQ(frame->SettingsCount, before + 1) << ks;
  }
  // Choosing another model needs at least two. The step below goes to index 1 from 0 and to index
  // 0 from anywhere else, so the index changes whatever the default is.
  ASSERT_GT(Named<QComboBox>(*Editor, "ComboBoxModels")->count(), 1);
  const int before = frame->SettingsCount;
  Named<QComboBox>(*Editor, "ComboBoxModels")
      ->setCurrentIndex(Named<QComboBox>(*Editor, "ComboBoxModels")->currentIndex() == 0 ? 1 : 0);
  EXPECT_GT(frame->SettingsCount, before);
  // The list and the eye must agree on the model that was picked.
  EXPECT_EQ(Editor->GetEyeEnabled()->Model(), ItemTagOf(Named<QComboBox>(*Editor, "ComboBoxModels")));
}

// A keystroke withdraws every remark and the rules raise again what still applies: a remark that stays keeps
// scrolling where it is, its text set once.
TEST_F(FrameRecord, ARemarkThatStaysKeepsScrollingAtTheNextKeystroke) {
  Editor->Init(WearerId, 0, UserId, 1);
  TypeOrthoKEye("-3", "7.7", "7.9", "10");
  QApplication::processEvents();
  ASSERT_EQ(Named<QLabel>(*Editor, "LabelInfoMarquee")->text().toStdString(), TranslateConstant("ReversedKsFf"));
  ASSERT_EQ(Named<QVariantAnimation>(*Editor, "FloatAnimInfoMarquee")->state(), QAbstractAnimation::Running);
  const int duration = Named<QVariantAnimation>(*Editor, "FloatAnimInfoMarquee")->duration();
  // Moved half a second along by hand. A restarted animation would be back near 0, while one that
  // runs on can only read 500 or more.
  Named<QVariantAnimation>(*Editor, "FloatAnimInfoMarquee")->setCurrentTime(500);
  // 7.95 is still larger than the flat 7.7, so the same remark applies.
  Type(Named<TEditNumeric>(*Editor, "NbKeraKs"), "7.95");
  EXPECT_EQ(Named<QLabel>(*Editor, "LabelInfoMarquee")->text().toStdString(), TranslateConstant("ReversedKsFf"));
  EXPECT_GE(Named<QVariantAnimation>(*Editor, "FloatAnimInfoMarquee")->currentTime(), 500);
  // The duration is worked out from the text's width, so the same text must leave it as it was.
  EXPECT_EQ(Named<QVariantAnimation>(*Editor, "FloatAnimInfoMarquee")->duration(), duration);
  // The remark gone, the band is empty at once.
  Type(Named<TEditNumeric>(*Editor, "NbKeraKs"), "7.6");
  EXPECT_EQ(Named<QLabel>(*Editor, "LabelInfoMarquee")->text().toStdString(), "");
  EXPECT_TRUE(Named<QPushButton>(*Editor, "ButtonClearProblems")->isHidden());
}

// The band holds what the rules find now: the error of a missing value goes once it is typed. Its text enters by
// the close button.
TEST_F(FrameRecord, TheBandDropsAnErrorOnceTheValueIsTypedAndItsTextEntersByTheCloseButton) {
  Editor->Init(WearerId, 0, UserId, 1);
  // Every measurement except the iris diameter is typed, so the model is chosen but its lens
  // cannot be worked out. This is why TypeOrthoKEye, which fills in all of them, is not used.
  Type(Named<TEditNumeric>(*Editor, "NbRefraSPH"), "-2.25");
  Type(Named<TEditNumeric>(*Editor, "NbRefraCYL"), "-0.50");
  Type(Named<TEditNumeric>(*Editor, "NbRefraAXE"), "180");
  Type(Named<TEditNumeric>(*Editor, "NbKeraKf"), "7.92");
  Type(Named<TEditNumeric>(*Editor, "NbKeraAxe"), "172");
  Type(Named<TEditNumeric>(*Editor, "NbKeraKs"), "7.74");
  Type(Named<TEditNumeric>(*Editor, "NbKeraEf"), "0.55");
  Type(Named<TEditNumeric>(*Editor, "NbKeraEs"), "0.45");
  Type(Named<TEditNumeric>(*Editor, "NbBioPup"), "4");
  Choose(Named<QComboBox>(*Editor, "ComboBoxTypes"), 2);
  ASSERT_EQ(Editor->GetEyeEnabled()->Model(), lmVOKM);
  EXPECT_EQ(Named<QLabel>(*Editor, "LabelInfoMarquee")->text().toStdString(),
            TranslateConstant("ErrorDataInvalidOrIncomplete"));
  Type(Named<TEditNumeric>(*Editor, "NbBioDHIV"), "11.6");
  // The last value completes the set: the lens parameter exists now, and the error goes without
  // anyone pressing the close button.
  EXPECT_FALSE(std::isnan(Editor->GetEyeEnabled()->GetDataFloat("CZ", NAN)));
  EXPECT_EQ(Named<QLabel>(*Editor, "LabelInfoMarquee")->text().toStdString(), "");
  EXPECT_TRUE(Named<QPushButton>(*Editor, "ButtonClearProblems")->isHidden());

  // 8.1 exceeds the flat 7.92, which raises the reversed remark.
  Type(Named<TEditNumeric>(*Editor, "NbKeraKs"), "8.1");
  // The buttons beside the band may come and go with the change; the band follows once they are placed.
  QApplication::processEvents();
  ASSERT_EQ(Named<QLabel>(*Editor, "LabelInfoMarquee")->text().toStdString(), TranslateConstant("ReversedKsFf"));
  const QWidget* band = Named<QLabel>(*Editor, "LabelInfoMarquee")->parentWidget();
  // Both positions are taken in the editor's coordinates and subtracted, which gives the button's
  // place within the band.
  const int buttonX = Named<QPushButton>(*Editor, "ButtonClearProblems")->mapTo(Editor.get(), QPoint()).x() -
                      band->mapTo(Editor.get(), QPoint()).x();
  // Makes sure the band has been laid out; before that the button's position would say nothing.
  EXPECT_GT(buttonX, 400);
  // The text starts 8 pixels before the button and, below, ends when 8 pixels of it are left at
  // the band's other side: a text 300 wide stops at -292.
  EXPECT_DOUBLE_EQ(Named<QVariantAnimation>(*Editor, "FloatAnimInfoMarquee")->startValue().toDouble(), buttonX - 8.0);
  const double width = Named<QLabel>(*Editor, "LabelInfoMarquee")->width();
  EXPECT_DOUBLE_EQ(Named<QVariantAnimation>(*Editor, "FloatAnimInfoMarquee")->endValue().toDouble(), 8.0 - width);
  // The distance from start to end is buttonX - 16 + width, covered at a steady 1126 pixels per 12
  // seconds. With the button at 600 and a text 542 wide that is 1126 pixels, so 12000 ms. A longer
  // text takes longer rather than moving faster.
  EXPECT_NEAR(Named<QVariantAnimation>(*Editor, "FloatAnimInfoMarquee")->duration(),
              ((buttonX - 16.0) + width) * 12.0 / 1126.0 * 1000.0, 1.0);
  // Narrower, the band's text enters by the button where it now stands.
  Editor->resize(1100, 900);
  QApplication::processEvents();
  const int narrower = Named<QPushButton>(*Editor, "ButtonClearProblems")->mapTo(Editor.get(), QPoint()).x() -
                       band->mapTo(Editor.get(), QPoint()).x();
  EXPECT_LT(narrower, buttonX);
  EXPECT_DOUBLE_EQ(Named<QVariantAnimation>(*Editor, "FloatAnimInfoMarquee")->startValue().toDouble(), narrower - 8.0);
}

TEST_F(FrameRecord, AFirstOrthoKLensForBothEyesSwapSaveCloseReopen) {
  Editor->Init(WearerId, 0, UserId, 1);
  const int recordId = Editor->GetEyeEnabled()->RecordId;
  ASSERT_GT(recordId, 0);

  // Right eye.
  TypeOrthoKEye("-3.00", "7.80", "7.65", "10");
  TEyeData* right = Editor->GetEyeEnabled();
  EXPECT_EQ(right->LensType(), 2);
  // No model was chosen by hand: it came with the family. It is kept as a value because
  // GetEyeEnabled gives the other eye after a swap.
  const TModel rightModel = right->Model();
  EXPECT_NE(rightModel, lmUnknown);
  EXPECT_EQ(Named<QComboBox>(*Editor, "ComboBoxModels")->currentData(WidgetTags::TagRole).toInt(),
            static_cast<int>(rightModel));
  ASSERT_NE(Editor->EyeRecord()->ActiveFrame(), nullptr);
  EXPECT_EQ(Editor->EyeRecord()->LensType(), 2);
  EXPECT_EQ(Editor->EyeRecord()->ActiveTrack(), 0);
  // A copy, since the frame shows other pictures before the comparison at the end.
  const TRgbaImage rightPicture = PictureOf(Editor->EyeRecord());
  const float rightCZ = right->GetDataFloat("CZ", NAN);

  // Swap: the right eye is saved and the left one comes into the wide column.
  Named<QPushButton>(*Editor, "LabelEyeDisabled")->click();
  ASSERT_EQ(Editor->ActiveSide(), esLeft);
  EXPECT_EQ(Named<QLabel>(*Editor, "LabelEyeEnabled")->text(), "Oeil gauche");
  // The left eye has no values yet, so its sphere is empty, while the narrow column now shows the
  // right eye's -3.00.
  EXPECT_TRUE(Named<TEditNumeric>(*Editor, "NbRefraSPH")->IsNull());
  EXPECT_TRUE(Named<QLabel>(*Editor, "LabelRefracSPH")
                  ->text()
                  .contains(Named<TEditNumeric>(*Editor, "NbRefraSPH")->FormatValue(-3.0F)));
  TypeOrthoKEye("-2.25", "7.90", "7.75", "170");
  TEyeData* left = Editor->GetEyeEnabled();
  const TModel leftModel = left->Model();
  const std::string leftMaterial = left->GetDataText("material", "");

  // Back to the right eye: its values and its lens are shown again.
  Named<QPushButton>(*Editor, "LabelEyeDisabled")->click();
  ASSERT_EQ(Editor->ActiveSide(), esRight);
  EXPECT_FLOAT_EQ(Named<TEditNumeric>(*Editor, "NbRefraSPH")->Value(), -3.0F);
  // The model is compared with the one noted before the swaps, so going to the other eye and back
  // must not pick a new one.
  EXPECT_EQ(Editor->GetEyeEnabled()->Model(), rightModel);

  // Close as the main window does, then reopen.
  Editor->CloseNotes();
  Editor->SaveRecord(true);
  Editor->Init(WearerId, recordId, UserId, 1);
  // The message is evaluated when the check fails, at which point the list has a first element to
  // read.
  EXPECT_TRUE(Dialogs->Shown.empty()) << Dialogs->Shown.front();
  TEyeData* r = Editor->GetEyeEnabled();
  TEyeData* l = Editor->GetEyeDisabled();
  // Reopening must find the same record and not make another.
  EXPECT_EQ(r->RecordId, recordId);
  EXPECT_FLOAT_EQ(r->RefraSPH, -3.0F);
  EXPECT_FLOAT_EQ(r->RefraCYL, -0.5F);
  EXPECT_FLOAT_EQ(r->RefraAXE, 180.0F);
  EXPECT_FLOAT_EQ(r->KeraKf, 7.8F);
  EXPECT_FLOAT_EQ(r->KeraKs, 7.65F);
  EXPECT_FLOAT_EQ(r->KeraAxe, 10.0F);
  EXPECT_FLOAT_EQ(r->KeraEf, 0.55F);
  EXPECT_FLOAT_EQ(r->KeraEs, 0.45F);
  EXPECT_FLOAT_EQ(r->BioDHIV, 11.6F);
  EXPECT_FLOAT_EQ(r->BioPup, 4.0F);
  EXPECT_EQ(r->Model(), rightModel);
  // The left eye was in the wide column earlier and in the narrow one at the save; its values must
  // be stored all the same.
  EXPECT_FLOAT_EQ(l->RefraSPH, -2.25F);
  EXPECT_FLOAT_EQ(l->KeraKf, 7.9F);
  EXPECT_FLOAT_EQ(l->KeraKs, 7.75F);
  EXPECT_FLOAT_EQ(l->KeraAxe, 170.0F);
  EXPECT_EQ(l->Model(), leftModel);
  EXPECT_EQ(l->GetDataText("material", ""), leftMaterial);
  // NaN does not equal itself, so the comparison is made if the lens had the value before closing.
  if (!std::isnan(rightCZ)) {
    EXPECT_FLOAT_EQ(r->GetDataFloat("CZ", NAN), rightCZ);
  }
  // The editors show the reopened right eye, the narrow column the left one.
  EXPECT_EQ(Named<TEditNumeric>(*Editor, "NbKeraKf")->text(),
            Named<TEditNumeric>(*Editor, "NbKeraKf")->FormatValue(7.8F));
  EXPECT_EQ(Named<QComboBox>(*Editor, "ComboBoxTypes")->currentData(WidgetTags::TagRole).toInt(), 2);
  EXPECT_EQ(Named<QComboBox>(*Editor, "ComboBoxModels")->currentData(WidgetTags::TagRole).toInt(),
            static_cast<int>(rightModel));
  EXPECT_TRUE(Named<QLabel>(*Editor, "LabelRefracSPH")
                  ->text()
                  .contains(Named<TEditNumeric>(*Editor, "NbRefraSPH")->FormatValue(-2.25F)));
  // The same picture.
  EXPECT_EQ(PictureOf(Editor->EyeRecord()), rightPicture);
  // Two empty pictures would be equal too, so this makes the comparison above mean something.
  EXPECT_FALSE(rightPicture.IsEmpty());
}

// Swapping between two eyes fitted with the same family shows the same models and acuity values: their combos keep
// their items (rebuilt, they would be laid out and repainted whole at each swap), and show each eye's own model.
TEST_F(FrameRecord, SwappingEyesOfOneFamilyKeepsTheListsThatDidNotChange) {
  Editor->Init(WearerId, 0, UserId, 1);
  TypeOrthoKEye("-3.00", "7.80", "7.65", "10");
  const int rightModel = ItemTagOf(Named<QComboBox>(*Editor, "ComboBoxModels"));
  Named<QPushButton>(*Editor, "LabelEyeDisabled")->click();
  TypeOrthoKEye("-2.25", "7.90", "7.75", "170");
  const int leftModel = ItemTagOf(Named<QComboBox>(*Editor, "ComboBoxModels"));
  // Emptying a combo removes rows from its model, so each rebuild is counted. Counting starts
  // after both eyes are fitted, because building the lists the first time is expected.
  std::map<QComboBox*, int> rebuilt;
  for (QComboBox* combo : {Named<QComboBox>(*Editor, "ComboBoxModels"), Named<QComboBox>(*Editor, "ComboScaleMonoVL"),
                           Named<QComboBox>(*Editor, "ComboScaleBinoVP")})
    QObject::connect(combo->model(), &QAbstractItemModel::rowsRemoved, Editor.get(),
                     [&rebuilt, combo] { ++rebuilt[combo]; });
  Named<QPushButton>(*Editor, "LabelEyeDisabled")->click();
  ASSERT_EQ(Editor->ActiveSide(), esRight);
  EXPECT_EQ(ItemTagOf(Named<QComboBox>(*Editor, "ComboBoxModels")), rightModel);
  Named<QPushButton>(*Editor, "LabelEyeDisabled")->click();
  ASSERT_EQ(Editor->ActiveSide(), esLeft);
  EXPECT_EQ(ItemTagOf(Named<QComboBox>(*Editor, "ComboBoxModels")), leftModel);
  // Showing the left eye's model in the list must not be taken for a choice that alters the eye:
  // its stored model is still its own.
  EXPECT_EQ(Editor->GetEyeEnabled()->GetDataInteger("model_id", -1), leftModel);
  // A combo that was not rebuilt has no entry in the map, and the lookup gives 0.
  EXPECT_EQ(rebuilt[Named<QComboBox>(*Editor, "ComboBoxModels")], 0);
  EXPECT_EQ(rebuilt[Named<QComboBox>(*Editor, "ComboScaleMonoVL")], 0);
  EXPECT_EQ(rebuilt[Named<QComboBox>(*Editor, "ComboScaleBinoVP")], 0);
}

TEST_F(FrameRecord, TheOtherEyesColumnWritesNumbersWithTheStationsSeparator) {
  // The format settings are shared by the whole program, so a copy is kept and put back at the
  // end.
  const TFormatSettings saved = FormatSettings();
  for (const char separator : {',', '.'}) {
    SCOPED_TRACE(separator);
    FormatSettings().DecimalSeparator = separator;
    const QString s(QLatin1Char{separator});
    Editor->Init(WearerId, 0, UserId, 1);
    // Typed with the separator under test, as in -3,00 or -3.00; the editor must read either.
    Type(Named<TEditNumeric>(*Editor, "NbRefraSPH"), ("-3" + std::string(1, separator) + "00").c_str());
    Type(Named<TEditNumeric>(*Editor, "NbRefraDVO"), "12");
    // The swap moves the right eye to the narrow column, which writes its numbers by itself in
    // labels and not through the editors.
    Named<QPushButton>(*Editor, "LabelEyeDisabled")->click();
    EXPECT_TRUE(Named<QLabel>(*Editor, "LabelRefracSPH")->text().contains("-3" + s + "00"))
        << Named<QLabel>(*Editor, "LabelRefracSPH")->text().toStdString();
    // 12 was typed without decimals and is still shown with two, so the separator appears here as
    // well.
    EXPECT_TRUE(Named<QLabel>(*Editor, "LabelRefracDVO")->text().contains("12" + s + "00"))
        << Named<QLabel>(*Editor, "LabelRefracDVO")->text().toStdString();
    Editor->CloseNotes();
    Editor->SaveRecord(true);
  }
  FormatSettings() = saved;
}

TEST_F(FrameRecord, NotesButtonLoadsStoresAndTheRecordCloseSavesThem) {
  Editor->Init(WearerId, 0, UserId, 1);
  const int recordId = Editor->GetEyeEnabled()->RecordId;
  // Written on the server after the record was opened, so finding it in the window shows that the
  // click loads the notes.
  Module.UpdateRecordNotes(recordId, "porte la nuit");
  Named<QPushButton>(*Editor, "ButtonWriteNotes")->click();
  ASSERT_NE(Editor->Notes().Window(), nullptr);
  EXPECT_EQ(Editor->Notes().Window()->TextNotes(), "porte la nuit");
  Editor->Notes().Window()->SetTextNotes("porte la nuit, 8 h");
  // Saving the record stores the open window's text and leaves the window open; the later edit is
  // stored by CloseNotes, which also frees it.
  Editor->SaveRecord(true);
  EXPECT_EQ(Module.GetRecordNotes(recordId), "porte la nuit, 8 h");
  Editor->Notes().Window()->SetTextNotes("dernier mot");
  Editor->CloseNotes();
  EXPECT_EQ(Editor->Notes().Window(), nullptr);
  EXPECT_EQ(Module.GetRecordNotes(recordId), "dernier mot");
}

// Eyes held in memory (the screens program) open through the editor's one opening: the families offered follow
// the practitioner's topographer as at an opening from the server, and the groups open as they open there.
TEST(RecordOpening, EyesShownFromMemoryOfferOrthoKOnlyToAPractitionerWithATopographer) {
  LensCatalog.Load();
  BuildMaterialsTable();
  // Relies on the fixture's TearDown clearing the global pointer; if a module were left over, the
  // editor would not be working from memory alone.
  ASSERT_EQ(ClientModuleVusk, nullptr);  // no server: an optician
  TStandInRecordParts frames;
  // The preferences are global and changed on each pass; this copy puts them back for other tests.
  const TClientAdvisorPreferences before = AdvisorPreferences;
  for (const int topograph : {int(toNone), int(toMedmont)}) {
    SCOPED_TRACE(topograph);
    AdvisorPreferences.Topograph = topograph;
    // A new editor on each pass, made after the preference is set, so no list is left from the
    // other topographer.
    TFrameRecord editor(frames);
    auto left = std::make_unique<TEyeData>(true);
    auto right = std::make_unique<TEyeData>(true);
    left->EyeSide = esLeft;
    right->EyeSide = esRight;
    right->RefraSPH = -2.5F;
    // The editor takes ownership of both eyes, left first; the local pointers are empty from here
    // on.
    editor.ShowEyes(std::move(left), std::move(right));
    std::vector<int> families;
    for (int i = 0; i < Named<QComboBox>(editor, "ComboBoxTypes")->count(); ++i)
      families.push_back(Named<QComboBox>(editor, "ComboBoxTypes")->itemData(i, WidgetTags::TagRole).toInt());
    // Without a topographer family 2 is left out and the others keep their tags, so the third
    // entry then has tag 3. Code that treats the position in the list as the family would pick
    // another one.
    const std::vector<int> offered = topograph == toNone ? std::vector<int>{0, 1, 3} : std::vector<int>{0, 1, 2, 3};
    EXPECT_EQ(families, offered);
    EXPECT_EQ(editor.ActiveSide(), esRight);
    EXPECT_FLOAT_EQ(Named<TEditNumeric>(editor, "NbRefraSPH")->Value(), -2.5F);
    // The keratometry group opens and the biometry one stays closed, whichever topographer is set.
    EXPECT_TRUE(Named<TExpander>(editor, "ExpanderKera")->IsExpanded());
    EXPECT_FALSE(Named<TExpander>(editor, "ExpanderBio")->IsExpanded());
    EXPECT_TRUE(editor.Model().ChangesTaken());
  }
  AdvisorPreferences = before;
}
