// Stored records of every family, with a first lens and follow-ups whose fitting dialogs were answered, against
// the real server of build/dist with the program's own frames and dialogs, offscreen: opening one, clicking every
// track and both eyes, and closing it as the main window does leave what the server holds as it was.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "EditNumerique.h"
#include "RecordEditorFixture.h"
#include "RecordTestSupport.h"
#include "UnitComboboxHelper.h"
#include "UnitFlexibleN.h"
#include "UnitFormAdjustCalc.h"
#include "UnitFormAdjustDiameter.h"
#include "UnitFormAnalyseTopography.h"
#include "UnitFormOptionalParameters.h"
#include "UnitFormOtherInformations.h"
#include "UnitFormRecordOptimization.h"
#include "UnitFormWearerImpressions.h"
#include "UnitFrameRecord.h"
#include "UnitOrthokFirst.h"
#include "UnitOrthokN.h"
#include "UnitOrthokNDiameter.h"
#include "UnitRigidFlexibleFirst.h"
#include "UnitRigidN.h"
#include "WhenModal.h"

using nlohmann::ordered_json;

namespace {

struct TEyeSetup {
  int Family;
  TModel Model;  // lmUnknown: the default model of the family
  const char* Addition;
};

class UntouchedRecord : public RecordEditorFixture {
 protected:
  static void Click(QAbstractButton* Button) { QTest::mouseClick(Button, Qt::LeftButton); }
  void ClickTab(int Index) {
    QTabBar* tabs = Named<QTabBar>(*Editor, "TabControlEnabledEye");
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(Index).center());
    ASSERT_EQ(Editor->GetEyeEnabled()->Position, Index);
  }
  // The dialog answered last was the active window: keys go to the editor again.
  void Activate() {
    QApplication::setActiveWindow(Editor.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Editor.get()));
  }
  // The other eye into the wide column, by a click on its title.
  void SwapEyes() {
    const TEyeSide was = Editor->ActiveSide();
    Click(Named<QPushButton>(*Editor, "LabelEyeDisabled"));
    ASSERT_NE(Editor->ActiveSide(), was);
  }
  void Close() {
    Editor->CloseNotes();
    Editor->SaveRecord(true);
  }
  // Every track the server holds, as it sends it.
  std::vector<std::string> StoredTracks(int RecordId, int Count) {
    std::vector<std::string> tracks;
    for (int position = 0; position < Count; ++position)
      tracks.push_back(Module.GetWearerRecord(RecordId, position).dump());
    return tracks;
  }

  // The practitioner answers every fitting dialog of the frame shown, as on a real fitting.
  void AnswerDialogs() {
    TFrameLens* frame = Editor->EyeRecord() ? Editor->EyeRecord()->ActiveFrame() : nullptr;
    ASSERT_NE(frame, nullptr);
    if (auto* f = qobject_cast<TFrameOrthokFirst*>(frame)) {
      TWhenModal<TFormAdjustCalc> modal([](TFormAdjustCalc& d) {
        Type(d.EditNumericKeratometryMerFlat, "7.70");
        Click(d.ButtonClose);
      });
      Click(f->ButtonAdjustCalc);
      EXPECT_TRUE(modal.Seen);
    } else if (auto* f = qobject_cast<TFrameOrthokN*>(frame)) {
      TWhenModal<TFormOtherInformations> other([](TFormOtherInformations& d) {
        Type(d.EditNumericNbNights, "21");
        Click(d.CheckBoxHalosComplain);
        Click(d.ButtonClose);
      });
      Click(f->ButtonOtherInformations);
      EXPECT_TRUE(other.Seen);
      TWhenModal<TFormAnalyseTopography> wizard([](TFormAnalyseTopography& d) {
        d.RadioButtonCenteredYes->click();
        d.RadioButtonQuality[0]->click();
        d.accept();
      });
      Click(qobject_cast<TFrameOrthokN*>(Editor->EyeRecord()->ActiveFrame())->ButtonAnalyseTopography);
      EXPECT_TRUE(wizard.Seen);
      // "Ajustement du diamètre": too large by 0.4 mm.
      TWhenModal<TFormAdjustDiameter> diameter([](TFormAdjustDiameter& d) {
        TFrameOrthokNDiameter* f = d.FrameOrthokNDiameter();
        Click(f->RadioButtonDiaTooLarge);
        f->ComboBoxATDiaTooLarge->setCurrentIndex(ComboIndexOfTag(f->ComboBoxATDiaTooLarge, 3));
        Click(d.ButtonSave());
      });
      Click(qobject_cast<TFrameOrthokN*>(Editor->EyeRecord()->ActiveFrame())->ButtonEditDiameter);
      EXPECT_TRUE(diameter.Seen);
    } else if (auto* f = qobject_cast<TFrameRigidN*>(frame)) {
      if (f->ButtonOptimizationCard->isVisible()) {
        TWhenModal<TFormRecordOptimization> card([](TFormRecordOptimization& d) {
          d.Control("CheckBox3_2")->click();
          d.accept();
        });
        Click(f->ButtonOptimizationCard);
        EXPECT_TRUE(card.Seen);
      }
      TWhenModal<TFormWearerImpressions> impressions([](TFormWearerImpressions& d) {
        d.CheckBox("CheckBoxComplainsVL")->click();
        Click(d.ButtonSave);
      });
      Click(qobject_cast<TFrameRigidN*>(Editor->EyeRecord()->ActiveFrame())->ButtonWearerImpressions);
      EXPECT_TRUE(impressions.Seen);
    } else if (auto* f = qobject_cast<TFrameFlexibleN*>(frame)) {
      f->ComboBoxMobility->setCurrentIndex(1);
      f->ComboBoxComfort->setCurrentIndex(1);
    }
    if (auto* button = Editor->EyeRecord()->ActiveFrame()->findChild<QPushButton*>("ButtonOptionalParameters");
        button && button->isVisible()) {
      TWhenModal<TFormOptionalParameters> optional([](TFormOptionalParameters& d) {
        for (const char* name : {"EditNumericr1Optional", "EditNumericKeratometryMerFlat"})
          if (TEditNumeric* e = d.Editor(QString::fromLatin1(name)); e && e->isVisible() && e->isEnabled()) {
            Type(e, "7.75");
            break;
          }
        Click(d.ButtonClose);
      });
      Click(button);
      EXPECT_TRUE(optional.Seen);
    }
  }

  // Both eyes typed and their dialogs answered in the wide column, right then left.
  void FitBothEyes(const TEyeSetup& Right, const TEyeSetup& Left) {
    ASSERT_NO_FATAL_FAILURE(TypeEye(Right.Family, Right.Model, Right.Addition));
    ASSERT_NO_FATAL_FAILURE(AnswerDialogs());
    ASSERT_NO_FATAL_FAILURE(SwapEyes());
    ASSERT_NO_FATAL_FAILURE(Activate());
    ASSERT_NO_FATAL_FAILURE(TypeEye(Left.Family, Left.Model, Left.Addition));
    ASSERT_NO_FATAL_FAILURE(AnswerDialogs());
    ASSERT_NO_FATAL_FAILURE(SwapEyes());
  }

  // The last track stored again as the next follow-up of both eyes, its lens as the worn one; the record reopens
  // there.
  void AddFollowUp() {
    Editor->SaveRecord(true);
    const int recordId = Editor->GetEyeEnabled()->RecordId;
    for (TEyeData* e : {Editor->GetEyeEnabled(), Editor->GetEyeDisabled()}) {
      for (const char* key : {"CZ", "M", "A", "PZ", "CZs", "PZs", "diameter", "r0", "sphere"})
        e->SetDataFloat(std::string("old_") + key, e->GetDataFloat(key, NAN));
      e->SetDataInteger("old_Geometry", 1);
      e->SetDataInteger("old_model_id", e->GetDataInteger("model_id", 0));
      e->Position += 1;
    }
    Editor->SaveRecord(false);
    Close();
    Editor->Init(WearerId, recordId, UserId, 1);
  }
};

TEST_F(UntouchedRecord, OpeningEveryTrackAndClosingStoresNothingNew) {
  struct TCase {
    const char* Name;
    TEyeSetup Right, Left;
  };
  const std::vector<TCase> cases = {
      {"ortho-k and rigid", {2, lmUnknown, nullptr}, {0, lmJovDS, nullptr}},
      {"multifocal rigid and soft", {0, lmQuorelDS, "2.00"}, {1, lmIku, nullptr}},
      {"soft and ortho-k", {1, lmIku, nullptr}, {2, lmUnknown, nullptr}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_NO_FATAL_FAILURE(Activate());
    Editor->Init(WearerId, 0, UserId, 1);
    const int recordId = Editor->GetEyeEnabled()->RecordId;
    ASSERT_NO_FATAL_FAILURE(FitBothEyes(c.Right, c.Left));
    ASSERT_NO_FATAL_FAILURE(AddFollowUp());
    // The follow-up's own answers, then a second follow-up, the one the record opens at.
    ASSERT_NO_FATAL_FAILURE(AnswerDialogs());
    ASSERT_NO_FATAL_FAILURE(SwapEyes());
    ASSERT_NO_FATAL_FAILURE(AnswerDialogs());
    ASSERT_NO_FATAL_FAILURE(SwapEyes());
    ASSERT_NO_FATAL_FAILURE(AddFollowUp());
    Close();
    const std::vector<std::string> stored = StoredTracks(recordId, 3);

    Editor->Init(WearerId, recordId, UserId, 1);
    ASSERT_EQ(Named<QTabBar>(*Editor, "TabControlEnabledEye")->count(), 4);
    for (int track : {0, 1, 2}) {
      SCOPED_TRACE(track);
      ASSERT_NO_FATAL_FAILURE(ClickTab(track));
      ASSERT_NO_FATAL_FAILURE(SwapEyes());
      ASSERT_NO_FATAL_FAILURE(SwapEyes());
    }
    Close();
    const std::vector<std::string> after = StoredTracks(recordId, 3);
    for (std::size_t position = 0; position < stored.size(); ++position)
      EXPECT_TRUE(after[position] == stored[position])
          << "track " << position << ": "
          << ordered_json::diff(ordered_json::parse(stored[position]), ordered_json::parse(after[position])).dump();
  }
  EXPECT_TRUE(Dialogs->Shown.empty()) << Dialogs->Shown.front();
}

}  // namespace
