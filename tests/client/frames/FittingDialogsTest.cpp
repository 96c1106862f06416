// The record's fitting dialogs behind the lens frames' buttons: the eye-record controller with the real five
// frames and the real dialogs on a real eye; each button is clicked as the practitioner clicks it, the modal
// dialog is filled and closed, and what it returns reaches the eye through the controller's change flow.

#include "LensFramesFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <vector>

#include "ClientWiring.h"
#include "ScriptedLensFrameDialogs.h"
#include "UnitComboboxHelper.h"
#include "UnitFlexibleN.h"
#include "UnitFormAdjustCalc.h"
#include "UnitFormAnalyseFluo.h"
#include "UnitFormAnalyseTopography.h"
#include "UnitFormOptionalParameters.h"
#include "UnitFormOtherInformations.h"
#include "UnitFormRecordOptimization.h"
#include "UnitFormWearerImpressions.h"
#include "UnitOrthokFirst.h"
#include "UnitOrthokN.h"
#include "UnitRecord.h"
#include "RecordFittingDialogs.h"
#include "WhenModal.h"
#include "RecordFrameValues.h"
#include "UnitRigidFlexibleFirst.h"
#include "UnitRigidN.h"

namespace {

void ClickButton(QPushButton* Button) { QTest::mouseClick(Button, Qt::LeftButton); }

// The record's values kept in memory and its frames' dialogs scripted (with a card of the record's answers).
class ScriptedRecordDialogs : public TSharedDialogValues, public ScriptedLensFrameDialogs {
 public:
  ScriptedRecordDialogs() { Card = &FCard; }
  ~ScriptedRecordDialogs() override {
    for (const QPointer<TFrameLens>& frame : FFrames)
      if (frame) frame->SetLensDialogs(nullptr);
  }
  void ConnectFrame(TFrameLens& Frame) override {
    FFrames.emplace_back(&Frame);
    Frame.SetLensDialogs(this);
  }

 private:
  TFormRecordOptimization FCard;
  std::vector<QPointer<TFrameLens>> FFrames;
};

// The program's lens frames over scripted dialogs.
class ScriptedDialogsParts : public IRecordParts {
 public:
  std::unique_ptr<TFrameLens> MakeLensFrame(int LensType, int Track) override {
    return MakeRecordLensFrame(LensType, Track);
  }
  std::unique_ptr<ISharedFittingDialogs> MakeFittingDialogs() override {
    auto dialogs = std::make_unique<ScriptedRecordDialogs>();
    Made = dialogs.get();
    return dialogs;
  }
  ScriptedRecordDialogs* Made = nullptr;
};

class FittingDialogsTest : public LensFramesFixture {
 protected:
  void SetUp() override {
    LensFramesFixture::SetUp();
    Container.setLayout(new QVBoxLayout);
    Container.resize(900, 1400);
  }
  void TearDown() override {
    Record.reset();
    LensFramesFixture::TearDown();
  }

  // A record on the measured eye: the controller shows the frame of the eye's family and track, and every
  // change of the frame runs the controller's flow: frame values into the eye, rules, values back.
  void Open(TModel Model, int Position, IRecordParts* With = nullptr) {
    Measure(Model, Position);
    if (Position > 0) {
      for (const char* key : {"CZ", "M", "PZ", "CZs", "A", "PZs", "diameter", "ZOF", "ZOS", "r0", "sphere"})
        Eye.SetDataFloat(std::string("old_") + key, Eye.GetDataFloat(key, NaNf));
      Eye.SetDataInteger("old_Geometry", 1);
      Eye.SetDataInteger("old_model_id", Model);
    }
    Record = std::make_unique<TEyeRecord>(With ? *With : Parts, 0, &Container);
    Record->SetEyeSource(&Eyes);
    Record->OnLensValueChange = [this](QObject* Sender) {
      TRecordFrameValues::FramesToEye(*Record, Eye);
      Flow(*Record->ActiveFrame(), Sender);
    };
    TRecordFrameValues::EyeToFrames(*Record, Eye, false);
    Services.Record.Frame = Record->ActiveFrame();
    Container.show();
    ASSERT_NE(Record->ActiveFrame(), nullptr);
  }
  template <typename F>
  F& Frame() {
    auto* f = qobject_cast<F*>(Record->ActiveFrame());
    EXPECT_NE(f, nullptr);
    return *f;
  }

  TRecordFittingDialogs& FittingDialogs() const { return dynamic_cast<TRecordFittingDialogs&>(Record->Dialogs()); }

  TProgramRecordParts Parts;
  QWidget Container;
  std::unique_ptr<TEyeRecord> Record;
};

TEST_F(FittingDialogsTest, EachRecordHasItsOwnDialogsAndItsFramesLetThemGoWithIt) {
  Open(lmQuorelAS, 1);
  // The editor makes the next record's controller before it frees the last one: each keeps its own card.
  auto next = std::make_unique<TEyeRecord>(Parts, 0, nullptr);
  TRecordFittingDialogs& mine = FittingDialogs();
  auto& theirs = dynamic_cast<TRecordFittingDialogs&>(next->Dialogs());
  ASSERT_NE(&mine.RecordOptimization(), &theirs.RecordOptimization());
  for (int family : {0, 1, 2})
    for (int track : {0, 1}) EXPECT_EQ(Record->Frame(family, track)->LensDialogs(), &mine);
  Record->SetOptimization("Mobility", 2);
  EXPECT_EQ(mine.RecordOptimization().GetOptimization("Mobility"), 2);
  EXPECT_EQ(theirs.RecordOptimization().GetOptimization("Mobility"), 0);
  // Both show the program's one wearer-impressions window.
  EXPECT_EQ(mine.WearerImpressions(), &Parts.WearerImpressions());
  EXPECT_EQ(theirs.WearerImpressions(), &Parts.WearerImpressions());

  // A frame its dialogs left opens nothing and has no card any more.
  TFrameRigidN frame;
  auto dialogs = Parts.MakeFittingDialogs();
  dialogs->ConnectFrame(frame);
  EXPECT_NO_THROW(frame.GetOptimization("Mobility"));
  dialogs.reset();
  EXPECT_EQ(frame.LensDialogs(), nullptr);
  EXPECT_THROW(frame.GetOptimization("Mobility"), EUnavailableResourceException);
  frame.ButtonOptimizationCardClick();
}

// Each button of a frame opens its dialog of the record for that frame, and the frame reports the change once
// the dialog is closed.
TEST_F(FittingDialogsTest, EachFrameButtonOpensItsDialogForTheFrameThenReportsTheChange) {
  struct Case {
    TModel Model;
    int Position;
    const char* Button;
    const char* Dialog;
  };
  const Case cases[] = {{lmVOKM, 0, "ButtonAdjustCalc", "AdjustCalc"},
                        {lmQuorelAS, 1, "ButtonOptimizationCard", "OptimizationCard"},
                        {lmQuorelAS, 1, "ButtonWearerImpressions", "WearerImpressions"},
                        {lmQuorelAS, 1, "ButtonOptionalParameters", "OptionalParameters"},
                        {lmQuorelTI, 0, "ButtonOptionalParameters", "OptionalParameters"},
                        {lmIku, 0, "ButtonOptionalParameters", "OptionalParameters"},
                        {lmIku, 1, "ButtonOptionalParameters", "OptionalParameters"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Button << " of " << int(c.Model) << " at " << c.Position);
    Record.reset();
    ScriptedDialogsParts scripted;
    Open(c.Model, c.Position, &scripted);
    auto* button = Record->ActiveFrame()->findChild<QPushButton*>(QString::fromLatin1(c.Button));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    int changesWhileShown = -1;
    scripted.Made->WhileShown = [&] { changesWhileShown = Changes; };
    ClickButton(button);
    ASSERT_EQ(scripted.Made->Openings.size(), 1U);
    EXPECT_EQ(scripted.Made->Openings[0].Dialog, c.Dialog);
    EXPECT_EQ(scripted.Made->Openings[0].Opener, Record->ActiveFrame());
    EXPECT_GT(Changes, changesWhileShown);
  }
}

// Opened from a track shown only, a dialog shows its values, none editable; from a track that takes changes,
// editable.
TEST_F(FittingDialogsTest, ADialogOpenedFromATrackShownOnlyTakesNoAnswer) {
  struct Case {
    TModel Model;
    int Position;
    const char* Button;
    const char* Input;  // a part of the dialog that takes answers
  };
  const Case cases[] = {{lmVOKM, 0, "ButtonAdjustCalc", "ButtonClose"},
                        {lmQuorelAS, 1, "ButtonOptimizationCard", "Layout3"},
                        {lmQuorelAS, 1, "ButtonOptionalParameters", "FlowLayoutAllBlocks"},
                        {lmQuorelTI, 0, "ButtonOptionalParameters", "FlowLayoutAllBlocks"},
                        {lmIku, 1, "ButtonOptionalParameters", "FlowLayoutAllBlocks"}};
  for (const Case& c : cases)
    for (const bool editable : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.Button << " of " << int(c.Model) << " at " << c.Position
                                      << (editable ? ", editable" : ", shown only"));
      Record.reset();
      Open(c.Model, c.Position);
      Record->SetEnabled(editable);
      auto* button = Record->ActiveFrame()->findChild<QPushButton*>(QString::fromLatin1(c.Button));
      ASSERT_NE(button, nullptr);
      ASSERT_TRUE(button->isEnabled());
      TWhenModal<QDialog> modal([&c, editable](QDialog& d) {
        auto* input = d.findChild<QWidget*>(QString::fromLatin1(c.Input));
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->isEnabled(), editable);
        d.reject();
      });
      ClickButton(button);
      EXPECT_TRUE(modal.Seen);
    }
}

// The adjustment's prism box is the maker's staff's: the first orthokeratology frame tells the record's dialog
// as soon as it is handed it, before any opening.
TEST_F(FittingDialogsTest, TheAdjustmentShowsItsPrismBoxToTheMakersStaffOnly) {
  for (const bool maker : {false, true}) {
    SCOPED_TRACE(maker ? "maker's staff" : "practitioner");
    Services.SetMakerMode(maker);
    Record.reset();
    Open(lmVOKM, 0);
    EXPECT_EQ(FittingDialogs().AdjustCalc().CheckBoxPrismStabilization->isHidden(), !maker);
  }
}

TEST_F(FittingDialogsTest, AdjustCalcFromTheFirstOrthoKFrameStoresKeratometryMeniscusAndPrism) {
  Services.SetMakerMode(true);
  Open(lmVOKM, 0);
  auto& frame = Frame<TFrameOrthokFirst>();
  ASSERT_TRUE(frame.ButtonAdjustCalc->isVisible());
  const int changes = Changes;
  TWhenModal<TFormAdjustCalc> modal([](TFormAdjustCalc& d) {
    EXPECT_FALSE(d.LayoutMeniscus->isHidden());
    EXPECT_FALSE(d.CheckBoxPrismStabilization->isHidden());
    LensFramesFixture::Type(d.EditNumericKeratometryMerFlat, "7.70");
    LensFramesFixture::Type(d.EditNumericEccentricityMerSteep, "0.40");
    LensFramesFixture::Type(d.EditNumericTearsMeniscusCenter, "12");
    LensFramesFixture::Type(d.EditNumericTearsMeniscusR3s, "-8");
    d.CheckBoxPrismStabilization->click();
    ClickButton(d.ButtonClose);
  });
  ClickButton(frame.ButtonAdjustCalc);
  ASSERT_TRUE(modal.Seen);
  EXPECT_GT(Changes, changes);
  EXPECT_FLOAT_EQ(Eye.GetDataFloat("KeratometryMerFlat", NaNf), 7.7F);
  EXPECT_FLOAT_EQ(Eye.GetDataFloat("EccentricityMerSteep", NaNf), 0.4F);
  EXPECT_FLOAT_EQ(Eye.GetDataFloat("TLTCtrMes", NaNf), 12.0F);
  EXPECT_FLOAT_EQ(Eye.GetDataFloat("TLTR3sMes", NaNf), -8.0F);
  EXPECT_EQ(Eye.GetDataInteger("PrismStabilization", -1), 1);
  EXPECT_FLOAT_EQ(Record->TearsMeniscus("Center"), 12.0F);
  // Opened from a frame shown only, the dialog shows the values, none editable; then editable again.
  Record->SetEnabled(false);
  TWhenModal<TFormAdjustCalc> shown([](TFormAdjustCalc& d) {
    EXPECT_FALSE(d.EditNumericTearsMeniscusCenter->isEnabled());
    EXPECT_FALSE(d.ButtonClose->isEnabled());
    d.reject();
  });
  ClickButton(frame.ButtonAdjustCalc);
  ASSERT_TRUE(shown.Seen);
  Record->SetEnabled(true);
  TWhenModal<TFormAdjustCalc> editable([](TFormAdjustCalc& d) {
    EXPECT_TRUE(d.CheckBoxPrismStabilization->isEnabled());
    EXPECT_TRUE(d.ButtonClose->isEnabled());
    d.reject();
  });
  ClickButton(frame.ButtonAdjustCalc);
  ASSERT_TRUE(editable.Seen);
}

TEST_F(FittingDialogsTest, AnalyseFluoFromTheOrthoKFollowUpMovesTheCentralTrackAndStoresTheMeniscus) {
  Open(lmVOKM, 1);
  auto& frame = Frame<TFrameOrthokN>();
  // The frame keeps this button hidden; what it opens still works when it is pressed.
  EXPECT_TRUE(frame.ButtonAnalyseFluo->isHidden());
  TWhenModal<TFormAnalyseFluo> modal([](TFormAnalyseFluo& d) {
    LensFramesFixture::Type(d.EditNumericTearsMeniscusCenter, "16");
    LensFramesFixture::Type(d.EditNumericTearsMeniscusR1, "-8");
    ClickButton(d.Button1);
  });
  frame.ButtonAnalyseFluo->click();
  ASSERT_TRUE(modal.Seen);
  EXPECT_FLOAT_EQ(frame.GetFluoAnalysis("Central"), 16.0F);
  EXPECT_FLOAT_EQ(Eye.GetDataFloat("FA_Central", NaNf), 16.0F);
  EXPECT_FLOAT_EQ(Eye.GetDataFloat("TLTCtrMes", NaNf), 16.0F);
  EXPECT_FLOAT_EQ(Eye.GetDataFloat("TLTR1Mes", NaNf), -8.0F);
  // The follow-up routes the fluorescein analysis, not the first lens's adjustment.
  EXPECT_FLOAT_EQ(Record->TearsMeniscus("R1"), -8.0F);
  EXPECT_TRUE(std::isnan(FittingDialogs().AdjustCalc().GetTearsMeniscus("R1")));
  // The central track moved by the practitioner reaches the dialog.
  frame.FluoTracks.Central->setValue(frame.FluoTracks.Central->minimum());
  EXPECT_FLOAT_EQ(FittingDialogs().AnalyseFluo().GetTearsMeniscus("Center"), frame.GetFluoAnalysis("Central"));
}

TEST_F(FittingDialogsTest, TheTopographyWizardFromTheOrthoKFollowUpStoresItsAnswersInTheEye) {
  Open(lmVOKM, 1);
  auto& frame = Frame<TFrameOrthokN>();
  ASSERT_TRUE(frame.ButtonAnalyseTopography->isVisible());
  TWhenModal<TFormAnalyseTopography> modal([](TFormAnalyseTopography& d) {
    d.RadioButtonCenteredNo->click();
    d.ComboBoxATBlueRingDecentered->setCurrentIndex(ComboIndexOfTag(d.ComboBoxATBlueRingDecentered, 2));
    d.RadioButtonQuality[3]->click();
    // Whatever closes the wizard, its answers are taken.
    d.reject();
  });
  ClickButton(frame.ButtonAnalyseTopography);
  ASSERT_TRUE(modal.Seen);
  EXPECT_EQ(Eye.GetDataInteger("TopographyAnalysisBRCentered", -9), 1);
  EXPECT_EQ(Eye.GetDataInteger("TopographyAnalysisBRDecentered", -9), 2);
  EXPECT_EQ(Eye.GetDataInteger("TopographyAnalysisQuality", -9), 4);
  EXPECT_EQ(Eye.GetDataInteger("TopographyAnalysisRRCase", -9), -1);
  // The wizard's combos were filled by the follow-up frame: the KPS control offers its three answers.
  EXPECT_EQ(FittingDialogs().AnalyseTopography().ComboBoxKPSControl->count(), 3);

  // Reopened for the same eye, the wizard shows the stored answers.
  TWhenModal<TFormAnalyseTopography> again([](TFormAnalyseTopography& d) {
    EXPECT_TRUE(d.RadioButtonCenteredNo->isChecked());
    EXPECT_TRUE(d.RadioButtonQuality[3]->isChecked());
    d.accept();
  });
  ClickButton(frame.ButtonAnalyseTopography);
  ASSERT_TRUE(again.Seen);
  EXPECT_EQ(Eye.GetDataInteger("TopographyAnalysisQuality", -9), 4);
}

TEST_F(FittingDialogsTest, OtherInformationsFromTheOrthoKFollowUpReachTheEye) {
  Open(lmVOKM, 1);
  auto& frame = Frame<TFrameOrthokN>();
  Eye.SetDataInteger("BioCornealSegment", 2);
  frame.SetFluoAnalysis("PeripheralFlat", 0.0F);
  TWhenModal<TFormOtherInformations> modal([](TFormOtherInformations& d) {
    // The stored answer is shown.
    EXPECT_EQ(ComboTagOfIndex(d.ComboBoxCornealSegment, d.ComboBoxCornealSegment->currentIndex()), 2);
    EXPECT_EQ(d.ComboBoxBioMobility->currentIndex(), -1);
    ASSERT_EQ(d.ComboBoxBioMobility->count(), 3);
    EXPECT_EQ(d.ComboBoxBioMobility->itemText(0), QStringLiteral("Excessive"));
    EXPECT_EQ(d.ComboBoxBioMobility->itemText(1), QStringLiteral("Bonne"));
    EXPECT_EQ(d.ComboBoxBioMobility->itemText(2), QStringLiteral("Insuffisante"));
    LensFramesFixture::Type(d.EditNumericNbNights, "14");
    LensFramesFixture::Type(d.EditNumericNbSleepingHours, "8");
    d.CheckBoxHalosComplain->click();
    d.ComboBoxBioMobility->setCurrentIndex(ComboIndexOfTag(d.ComboBoxBioMobility, 1));
    ClickButton(d.ButtonClose);
  });
  ClickButton(frame.ButtonOtherInformations);
  ASSERT_TRUE(modal.Seen);
  EXPECT_FLOAT_EQ(Eye.GetDataFloat("NbNights", NaNf), 14.0F);
  EXPECT_FLOAT_EQ(Eye.GetDataFloat("NbSleepingHours", NaNf), 8.0F);
  EXPECT_EQ(Eye.GetDataInteger("HalosComplain", -1), 1);
  EXPECT_EQ(Eye.GetDataInteger("BioMobility", -9), 1);
  EXPECT_EQ(Eye.GetDataInteger("BioCornealSegment", -9), 2);
  // High mobility moves a peripheral track near 0 to 0.1 mm.
  EXPECT_NEAR(frame.GetFluoAnalysis("PeripheralFlat"), 0.1F, 1e-5);
  EXPECT_NEAR(Eye.GetDataFloat("FA_PeripheralFlat", NaNf), 0.1F, 1e-5);
  // Read back into the dialog as the editor refills the record.
  Record->SetNbNights(3);
  EXPECT_FLOAT_EQ(FittingDialogs().OtherInformations().EditNumericNbNights->Value(), 3.0F);
  // A frame shown only has its buttons disabled; a dialog it opens all the same takes no answer.
  Record->SetEnabled(false);
  EXPECT_FALSE(frame.ButtonOtherInformations->isEnabled());
  TWhenModal<TFormOtherInformations> other([](TFormOtherInformations& d) {
    EXPECT_FALSE(d.ComboBoxBioMobility->isEnabled());
    d.reject();
  });
  TOtherInformationsAnswers answers;
  frame.FollowUpDialogs()->ShowOtherInformations(answers);
  EXPECT_TRUE(other.Seen);
  TWhenModal<TFormAnalyseFluo> fluo([](TFormAnalyseFluo& d) {
    EXPECT_FALSE(d.Button1->isEnabled());
    d.reject();
  });
  frame.FollowUpDialogs()->ShowAnalyseFluo();
  EXPECT_TRUE(fluo.Seen);
}

TEST_F(FittingDialogsTest, TheOptimisationCardFromTheRigidFollowUpStoresItsAnswers) {
  Open(lmQuorelAS, 1);
  auto& frame = Frame<TFrameRigidN>();
  ASSERT_TRUE(frame.ButtonOptimizationCard->isVisible());
  TWhenModal<TFormRecordOptimization> modal([](TFormRecordOptimization& d) {
    d.Control("CheckBox3_2")->click();  // mobility: slow
    d.Control("CheckBox16")->click();   // fluorescein: aligned
    d.Control("RadioButton1_3")->click();
    d.accept();
  });
  ClickButton(frame.ButtonOptimizationCard);
  ASSERT_TRUE(modal.Seen);
  EXPECT_EQ(Eye.GetDataInteger("OptimizationMobility", -9), 2);
  EXPECT_EQ(Eye.GetDataInteger("OptimizationFluorescein", -9), 3);
  EXPECT_EQ(Eye.GetDataInteger("OptimizationCenteringLC", -9), 3);
  EXPECT_EQ(Eye.GetDataInteger("OptimizationTranslation", -9), 0);
  EXPECT_EQ(Record->Optimization("Mobility"), 2);
  // The record editor's refill puts a stored answer back on the card.
  Record->SetOptimization("Wettability", 2);
  EXPECT_TRUE(FittingDialogs().RecordOptimization().Control("CheckBox14")->isChecked());
  // Opened from a frame shown only, the card shows its answers, none editable.
  Record->SetEnabled(false);
  TWhenModal<TFormRecordOptimization> shown([](TFormRecordOptimization& d) {
    EXPECT_FALSE(d.findChild<QWidget*>("Layout3")->isEnabled());
    d.reject();
  });
  ClickButton(frame.ButtonOptimizationCard);
  EXPECT_TRUE(shown.Seen);
  Record->SetEnabled(true);
}

TEST_F(FittingDialogsTest, WearerImpressionsFromTheRigidFollowUpWriteTheActiveEye) {
  Open(lmQuorelAS, 1);
  auto& frame = Frame<TFrameRigidN>();
  ASSERT_TRUE(frame.ButtonWearerImpressions->isVisible());
  const int changes = Changes;
  TWhenModal<TFormWearerImpressions> modal([](TFormWearerImpressions& d) {
    EXPECT_FALSE(d.CheckBox("CheckBoxComplainsVP")->isChecked());
    d.CheckBox("CheckBoxComplainsVP")->click();
    LensFramesFixture::Type(d.EditAddVP, "1.25");
    d.CheckBox("CheckBoxComplainsHalos")->click();
    ClickButton(d.ButtonSave);
  });
  ClickButton(frame.ButtonWearerImpressions);
  ASSERT_TRUE(modal.Seen);
  EXPECT_GT(Changes, changes);
  EXPECT_EQ(Eye.GetDataInteger("ComplainsVP", -1), 1);
  EXPECT_FLOAT_EQ(Eye.GetDataFloat("ComplainsVP_Add", NaNf), 1.25F);
  EXPECT_EQ(Eye.GetDataInteger("ComplainsHalos", -1), 1);
  EXPECT_EQ(Eye.GetDataInteger("ComplainsWater", -1), 0);
}

TEST_F(FittingDialogsTest, OptionalParametersFromEachRigidAndSoftFrameStoreUnderTheEyesKeys) {
  struct Case {
    TModel Model;
    int Position;
    const char* Editor;
    const char* Text;
    const char* Key;
    float Value;
  };
  // The rigid lenses show their optional parameters; a soft lens only the keratometry block.
  const Case cases[] = {{lmQuorelTI, 0, "EditNumericr1Optional", "7.80", "r1Optional", 7.8F},
                        {lmQuorelTI, 1, "EditNumericr1Optional", "7.75", "r1Optional", 7.75F},
                        {lmIku, 0, "EditNumericKeratometryMerFlat", "7.60", "KeratometryMerFlat", 7.6F},
                        {lmIku, 1, "EditNumericKeratometryMerSteep", "7.50", "KeratometryMerSteep", 7.5F}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Model) << " at " << c.Position);
    Record.reset();
    Open(c.Model, c.Position);
    auto* button = Record->ActiveFrame()->findChild<QPushButton*>("ButtonOptionalParameters");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    const int changes = Changes;
    TWhenModal<TFormOptionalParameters> modal([&c](TFormOptionalParameters& d) {
      EXPECT_EQ(d.InputType(), itNormal);
      TEditNumeric* e = d.Editor(QString::fromLatin1(c.Editor));
      ASSERT_NE(e, nullptr);
      ASSERT_TRUE(e->isVisible());
      LensFramesFixture::Type(e, c.Text);
      ClickButton(d.ButtonClose);
    });
    ClickButton(button);
    ASSERT_TRUE(modal.Seen);
    EXPECT_GT(Changes, changes);
    EXPECT_FLOAT_EQ(Eye.GetDataFloat(c.Key, NaNf), c.Value);
    // Model 12 keeps r'1 with r1.
    if (c.Model == lmQuorelTI) {
      EXPECT_FLOAT_EQ(Eye.GetDataFloat("rp1Optional", NaNf), c.Value);
    }
  }
}

}  // namespace
