// The fitting dialogs in the record editor against the real server of build/dist: the five real lens frames
// and the record's real dialogs, offscreen. What a dialog returns is saved with the record and read back.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "ClientCoreTestSupport.h"
#include "EditNumerique.h"
#include "RecordEditorFixture.h"
#include "RecordTestSupport.h"
#include "ServerProcess.h"
#include "UnitAdvisorPreferences.h"
#include "UnitClientModuleVusk.h"
#include "UnitComboboxHelper.h"
#include "UnitConfig.h"
#include "UnitDialogs.h"
#include "UnitEyeDataJson.h"
#include "UnitFlexibleN.h"
#include "UnitFormOptionalParameters.h"
#include "UnitFormAdjustCalc.h"
#include "UnitFormAnalyseTopography.h"
#include "UnitFormOtherInformations.h"
#include "UnitFormRecordOptimization.h"
#include "UnitFormWearerImpressions.h"
#include "UnitFrameRecord.h"
#include "UnitLens.h"
#include "UnitMaterials.h"
#include "UnitOrthokFirst.h"
#include "UnitOrthokN.h"
#include "UnitRecord.h"
#include "RecordFittingDialogs.h"
#include "WhenModal.h"
#include "UnitRigidFlexibleFirst.h"
#include "UnitRigidN.h"
#include "UnitWidgetTags.h"

using nlohmann::ordered_json;

namespace {

// Runs the record editor with its real frames and dialogs against a server, to show that a
// dialog's answers survive saving and reloading. A test types a lens, usually turns it into a
// follow-up, arms a handler for the modal dialog and then clicks the frame's button. Reopen sends
// the record to the server and loads it again, so what is asserted afterwards has made the whole
// trip. Eyes and frames are fetched anew after a reopening.
class FittingDialogsRecord : public RecordEditorFixture {
 protected:
  // Saves the record as follow-up 1 of both eyes, the lens values as the worn lens, and reopens it there.
  void ReopenAsFollowUp() {
    // The lens is stored under its first position before the eyes move to position 1; the second
    // save below then adds the follow-up.
    Editor->SaveRecord(true);
    // A stored position holds both eyes, so the eye not being edited gets its worn lens as well.
    for (TEyeData* e : {Editor->GetEyeEnabled(), Editor->GetEyeDisabled()}) {
      // Each value goes to the same key with "old_" in front, such as CZ to old_CZ. One the eye
      // does not have is copied as NAN, so it stays missing.
      for (const char* key : {"CZ", "M", "A", "PZ", "CZs", "PZs", "diameter", "r0", "sphere"})
        e->SetDataFloat(std::string("old_") + key, e->GetDataFloat(key, NAN));
      e->SetDataInteger("old_Geometry", 1);
      e->SetDataInteger("old_model_id", e->GetDataInteger("model_id", 0));
      e->Position = 1;
    }
    Editor->SaveRecord(false);
    Reopen();
    // Reopening must land on the follow-up just saved, not on the first lens.
    ASSERT_EQ(Editor->GetEyeEnabled()->Position, 1);
  }
  void Reopen() {
    // Read before Init loads the eyes again. Passing this id opens the stored record, where the
    // tests' first Init passes 0 for a new one.
    const int recordId = Editor->GetEyeEnabled()->RecordId;
    Editor->CloseNotes();
    Editor->SaveRecord(true);
    Editor->Init(WearerId, recordId, UserId, 1);
  }
  // The active eye's track at Position as the server holds it.
  std::unique_ptr<TEyeData> Stored(int Position) {
    auto left = std::make_unique<TEyeData>(), right = std::make_unique<TEyeData>();
    // Asks the server directly, past the editor, so a value that the editor holds but never sent
    // does not count. The answer fills both eyes; the one on the active side is returned and the
    // other is freed.
    JsonToRecord(Module.GetWearerRecord(Editor->GetEyeEnabled()->RecordId, Position), *left, *right);
    return Editor->GetEyeEnabled()->EyeSide == esLeft ? std::move(left) : std::move(right);
  }
  template <typename F>
  F& Frame() {
    // The cast gives null when the active frame is of another type. Throwing then ends the test,
    // where a reference made from null could not be used.
    auto* f = Editor->EyeRecord() ? qobject_cast<F*>(Editor->EyeRecord()->ActiveFrame()) : nullptr;
    if (!f) throw std::runtime_error("the record shows another frame");
    return *f;
  }
  static void Click(QPushButton* Button) { QTest::mouseClick(Button, Qt::LeftButton); }
};

TEST_F(FittingDialogsRecord, TheFirstOrthoKLensAdjustmentIsSavedAndComesBackIntoTheDialog) {
  Editor->Init(WearerId, 0, UserId, 1);
  TypeEye(2);
  auto& frame = Frame<TFrameOrthokFirst>();
  // Armed before the click, because the click does not return until the dialog is closed.
  TWhenModal<TFormAdjustCalc> modal([](TFormAdjustCalc& d) {
    Type(d.EditNumericKeratometryMerFlat, "7.70");
    // The tear meniscus and the prism are the maker's staff's on a first lens (hidden for this user).
    EXPECT_TRUE(d.LayoutMeniscus->isHidden());
    // The fields are hidden for this user, so the values are set through the dialog's own methods;
    // they must be saved all the same.
    d.SetTearsMeniscus("Center", 12);
    d.SetPrismStabilization(1);
    Click(d.ButtonClose);
  });
  Click(frame.ButtonAdjustCalc);
  // If the dialog never opened, the handler and its checks would not have run at all, and this is
  // what notices it.
  ASSERT_TRUE(modal.Seen);
  Reopen();
  TEyeData* right = Editor->GetEyeEnabled();
  // A missing key reads as NAN, which equals nothing, so the check fails instead of passing by a
  // lucky default.
  EXPECT_FLOAT_EQ(right->GetDataFloat("KeratometryMerFlat", NAN), 7.7F);
  EXPECT_FLOAT_EQ(right->GetDataFloat("TLTCtrMes", NAN), 12.0F);
  EXPECT_EQ(right->GetDataInteger("PrismStabilization", -1), 1);
  // The reopened record's own dialog shows the stored values again.
  EXPECT_FLOAT_EQ(FittingDialogs().AdjustCalc().GetTearsMeniscus("Center"), 12.0F);
  EXPECT_EQ(FittingDialogs().AdjustCalc().GetPrismStabilization(), 1);
  // No message may have appeared on the way. The first one is read only when the check fails, so
  // an empty list does no harm.
  EXPECT_TRUE(Dialogs->Shown.empty()) << Dialogs->Shown.front();
}

TEST_F(FittingDialogsRecord, AnOrthoKFollowUpKeepsItsOtherInformationAndTopographyAnalysis) {
  Editor->Init(WearerId, 0, UserId, 1);
  TypeEye(2);
  ReopenAsFollowUp();
  auto& frame = Frame<TFrameOrthokN>();
  TWhenModal<TFormOtherInformations> other([](TFormOtherInformations& d) {
    Type(d.EditNumericNbNights, "21");
    Type(d.EditNumericNbSleepingHours, "9");
    d.CheckBoxHalosComplain->setChecked(true);
    // The saved value is the item's tag, not its place in the list, so the index is looked up from
    // tag 2.
    d.ComboBoxBioMobility->setCurrentIndex(ComboIndexOfTag(d.ComboBoxBioMobility, 2));
    Click(d.ButtonClose);
  });
  Click(frame.ButtonOtherInformations);
  ASSERT_TRUE(other.Seen);
  TWhenModal<TFormAnalyseTopography> wizard([](TFormAnalyseTopography& d) {
    // Only "centred" is clicked; the wizard adds degree 3 by itself, and that is checked after the
    // reload.
    d.RadioButtonCenteredYes->click();
    d.RadioButtonQuality[0]->click();
    d.accept();
  });
  Click(Frame<TFrameOrthokN>().ButtonAnalyseTopography);
  ASSERT_TRUE(wizard.Seen);

  Reopen();
  TEyeData* right = Editor->GetEyeEnabled();
  ASSERT_EQ(right->Position, 1);
  EXPECT_FLOAT_EQ(right->GetDataFloat("NbNights", NAN), 21.0F);
  EXPECT_FLOAT_EQ(right->GetDataFloat("NbSleepingHours", NAN), 9.0F);
  EXPECT_EQ(right->GetDataInteger("HalosComplain", -1), 1);
  EXPECT_EQ(right->GetDataInteger("BioMobility", -1), 2);
  // The default -9 is no answer code, so a key that is missing cannot pass for 0 or for the
  // unanswered -1.
  EXPECT_EQ(right->GetDataInteger("TopographyAnalysisBRCentered", -9), 0);
  EXPECT_EQ(right->GetDataInteger("TopographyAnalysisBRDegree", -9), 3);
  EXPECT_EQ(right->GetDataInteger("TopographyAnalysisQuality", -9), 1);
  // The reopened dialogs show them.
  EXPECT_FLOAT_EQ(FittingDialogs().OtherInformations().EditNumericNbNights->Value(), 21.0F);
  EXPECT_TRUE(FittingDialogs().OtherInformations().CheckBoxHalosComplain->isChecked());
  EXPECT_EQ(FittingDialogs().AnalyseTopography().GetAnswer("Quality"), 1);
  EXPECT_TRUE(Dialogs->Shown.empty()) << Dialogs->Shown.front();
}

TEST_F(FittingDialogsRecord, AMultifocalRigidFollowUpKeepsItsOptimisationCardAndWearerImpressions) {
  Editor->Init(WearerId, 0, UserId, 1);
  TypeEye(0, lmQuorelDS, "2.00");
  // Makes sure the typed addition left the chosen model in place, since the optimisation card is
  // tested on this one.
  ASSERT_EQ(Editor->GetEyeEnabled()->Model(), lmQuorelDS);
  ReopenAsFollowUp();
  auto& frame = Frame<TFrameRigidN>();
  ASSERT_TRUE(frame.ButtonOptimizationCard->isVisible());
  TWhenModal<TFormRecordOptimization> card([](TFormRecordOptimization& d) {
    // This box stands for mobility 2 and the next one for translation 1, as the stored values show
    // below.
    d.Control("CheckBox3_2")->click();
    d.Control("CheckBox0_1")->click();
    d.accept();
  });
  Click(frame.ButtonOptimizationCard);
  ASSERT_TRUE(card.Seen);
  TWhenModal<TFormWearerImpressions> impressions([](TFormWearerImpressions& d) {
    d.CheckBox("CheckBoxComplainsVL")->click();
    d.CheckBox("CheckBoxChinLift")->click();
    Click(d.ButtonSave);
  });
  Click(Frame<TFrameRigidN>().ButtonWearerImpressions);
  ASSERT_TRUE(impressions.Seen);

  Reopen();
  TEyeData* right = Editor->GetEyeEnabled();
  ASSERT_EQ(right->Position, 1);
  EXPECT_EQ(right->GetDataInteger("OptimizationMobility", -9), 2);
  EXPECT_EQ(right->GetDataInteger("OptimizationTranslation", -9), 1);
  // A question left alone on the card is stored as 0, unlike in the topography wizard, where it is
  // -1.
  EXPECT_EQ(right->GetDataInteger("OptimizationWettability", -9), 0);
  EXPECT_EQ(right->GetDataInteger("ComplainsVL", -9), 1);
  EXPECT_EQ(right->GetDataInteger("ComplainsVL_ChinLift", -9), 1);
  EXPECT_EQ(right->GetDataInteger("ComplainsVP", -9), 0);
  // The reopened card shows the stored answers.
  EXPECT_EQ(FittingDialogs().RecordOptimization().GetOptimization("Mobility"), 2);
  EXPECT_TRUE(Dialogs->Shown.empty()) << Dialogs->Shown.front();
}

// Outside the maker's mode, a parameter the catalog fixes for the model takes nothing typed on a follow-up.
TEST_F(FittingDialogsRecord, AFollowUpParameterTheCatalogFixesTakesNothingTyped) {
  struct TCase {
    int Family;
    TModel Model;
    const char* Addition;
  };
  // One soft and one rigid lens, because their follow-up frames are different types, each with its
  // own parameter block.
  for (const TCase c : {TCase{1, lmLindrel, nullptr}, TCase{0, lmQuorelAS, "2.00"}}) {
    SCOPED_TRACE(int(c.Model));
    Editor->Init(WearerId, 0, UserId, 1);
    TypeEye(c.Family, c.Model, c.Addition);
    ReopenAsFollowUp();
    // Points into the frame on show, so it is used only until the record is reopened.
    TLensParameters* p = nullptr;
    if (c.Family == 1)
      p = &Frame<TFrameFlexibleN>().P;
    else
      p = &Frame<TFrameRigidN>().P;
    // Taken after the follow-up was saved, so any difference later comes from the typing.
    const auto before = Stored(1);
    std::vector<std::string> fixed;
    for (TEditNumeric* e : p->Editors()) {
      // Equal bounds mean that the catalog allows a single value. Editors hidden for this model
      // are passed over.
      if (!e->isVisibleTo(Editor.get()) || e->LowMinBound() != e->HighMinBound()) continue;
      // The eye's key comes from the editor's name without its first four characters, in lower
      // case: EditDiameter would give diameter.
      fixed.push_back(e->objectName().mid(4).toLower().toStdString());
      // The practitioner types only into an editor that takes input.
      if (e->isEnabled()) Type(e, QString::number(e->LowMinBound() + 0.3, 'f', 2).toUtf8().constData());
    }
    // Without a fixed parameter the comparison below would have nothing to compare and would pass
    // unnoticed.
    EXPECT_FALSE(fixed.empty());
    Reopen();
    const auto after = Stored(1);
    for (const std::string& key : fixed) {
      const float was = before->GetDataFloat(key, NAN), is = after->GetDataFloat(key, NAN);
      // NAN is not equal to itself, so a value missing both before and after needs its own test.
      EXPECT_TRUE(was == is || (std::isnan(was) && std::isnan(is))) << key << ": " << was << " became " << is;
    }
  }
  EXPECT_TRUE(Dialogs->Shown.empty()) << Dialogs->Shown.front();
}

// The worn soft lens: a new model brings its own addition profiles.
TEST_F(FittingDialogsRecord, TheWornSoftLensModelBringsItsOwnAdditionProfiles) {
  Editor->Init(WearerId, 0, UserId, 1);
  TypeEye(1, lmW5M, "2.00");
  ReopenAsFollowUp();
  ASSERT_TRUE(Named<QPushButton>(*Editor, "ButtonChangePrev")->isVisible());
  TWhenModal<TFormOptionalParameters> modal([](TFormOptionalParameters& d) {
    ASSERT_TRUE(d.ComboBoxModels->isVisible());
    // The model comes first, since P3 has to be found among the additions that belong to the new
    // model.
    Choose(d.ComboBoxModels, lmW5T);
    ASSERT_NE(d.ComboBoxAdd->findText(QStringLiteral("P3")), -1);
    d.ComboBoxAdd->setCurrentIndex(d.ComboBoxAdd->findText(QStringLiteral("P3")));
    Click(d.ButtonClose);
  });
  Click(Named<QPushButton>(*Editor, "ButtonChangePrev"));
  ASSERT_TRUE(modal.Seen);
  Reopen();
  const auto stored = Stored(1);
  EXPECT_EQ(stored->GetDataInteger("old_model_id", -1), lmW5T);
  // Profile P3 is stored as the number 3. ReopenAsFollowUp copies no addition, so this value can
  // only come from the dialog.
  EXPECT_FLOAT_EQ(stored->GetDataFloat("old_add", NAN), 3.0F);
}

// A stored fluorescein analysis of a rigid follow-up opens with its value shown beside its track.
TEST_F(FittingDialogsRecord, AStoredRigidFluoresceinAnalysisShowsItsValueWhenTheRecordOpens) {
  Editor->Init(WearerId, 0, UserId, 1);
  TypeEye(0, lmJovASXL);
  ReopenAsFollowUp();
  TFloatTrackBar* track = Frame<TFrameRigidN>().TrackBarFluoAnalysisCentral;
  ASSERT_TRUE(track->isVisible());
  // The keys are meant for the track as a user reaches it, so it must take the focus first.
  track->setFocus();
  ASSERT_TRUE(track->hasFocus());
  // Moving the track by keys runs its change handling as for a user; the two steps must bring it
  // to 16.
  QTest::keyClick(track, Qt::Key_Right);
  QTest::keyClick(track, Qt::Key_Right);
  Reopen();
  const float stored = Stored(1)->GetDataFloat("FA_Central", NAN);
  EXPECT_FLOAT_EQ(stored, 16.0F);
  // Nothing has touched the track of the reopened frame, so the text must have been set while the
  // record was loading.
  EXPECT_EQ(Frame<TFrameRigidN>().LabelFluoAnalysisValue->text(), QStringLiteral("16 µm"));
}

}  // namespace
