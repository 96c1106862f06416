// The eye-record controller over stand-in frames in a real container widget.
#include <gtest/gtest.h>

#include <QEvent>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>
#include <functional>
#include <vector>

#include "StandInFrames.h"
#include "UnitRecord.h"

namespace {

// Counts the children that leave and join the container.
class TChildCounter : public QObject {
 public:
  // The counts run from the moment the filter is installed, so children placed before that are not
  // in them.
  int Added = 0, Removed = 0;
  // The container's events pass through here first; returning false lets them go on to it, so
  // counting does not disturb the layout.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::ChildAdded) ++Added;
    if (e->type() == QEvent::ChildRemoved) ++Removed;
    return false;
  }
};

class EyeRecord : public ::testing::Test {
 protected:
  EyeRecord() {
    // The container, passed as parent, owns the layout, so nothing here deletes it.
    new QVBoxLayout(&Container);
    Controller = std::make_unique<TEyeRecord>(Frames, 12, &Container);
  }
  // The lens frames placed in the container.
  std::vector<TFrameLens*> Shown() const {
    // A frame counts as shown when it is a direct child of the container; frames nested deeper are
    // not listed.
    const auto list = Container.findChildren<TFrameLens*>(Qt::FindDirectChildrenOnly);
    return {list.begin(), list.end()};
  }
  TStandInFrame* Made(int Family, int Track) const {
    for (auto* f : Frames.Made)
      if (f->Family == Family && f->Track == Track) return f;
    return nullptr;
  }

  // Members are destroyed in reverse order, so the controller goes first, while the parts and the
  // container it was given still exist. Keep it declared last.
  TStandInRecordParts Frames;
  QWidget Container;
  std::unique_ptr<TEyeRecord> Controller;
};

}  // namespace

TEST_F(EyeRecord, CreationMakesTheSixFramesSilentAndShowsNothing) {
  EXPECT_EQ(Controller->RecordId, 12);
  // Three families times two tracks. The assertion stops the test before the lookups below if the
  // count differs.
  ASSERT_EQ(Frames.Made.size(), 6u);
  for (int family : {0, 1, 2})
    for (int track : {0, 1}) {
      ASSERT_NE(Made(family, track), nullptr);
      EXPECT_FALSE(Made(family, track)->OnChangeEnabled());
      EXPECT_EQ(Controller->Frame(family, track), Made(family, track));
    }
  // -1 means nothing chosen yet, for the family and for the track alike.
  EXPECT_EQ(Controller->LensType(), -1);
  EXPECT_EQ(Controller->ActiveTrack(), -1);
  EXPECT_TRUE(Shown().empty());
}

// The steps share one controller, so each starts from the state the previous one left and their
// order matters. A frame is shown once both a family and a track are chosen, and choosing a family
// drops the track: after track 1 of family 2, SetLensType(0) empties the container until
// SetActiveTrack(1) brings in frame (0, 1).
TEST_F(EyeRecord, StateTable) {
  struct Step {
    std::function<void(TEyeRecord&)> Do;
    int Family, Track;  // the frame then shown, -1 for none
  };
  const std::vector<Step> steps{
      {[](TEyeRecord& c) { c.SetLensType(2); }, -1, -1},
      {[](TEyeRecord& c) { c.SetActiveTrack(1); }, 2, 1},
      {[](TEyeRecord& c) { c.SetActiveTrack(0); }, 2, 0},
      {[](TEyeRecord& c) { c.SetActiveTrack(3); }, 2, 1},  // every follow-up shares item 1
      {[](TEyeRecord& c) { c.SetLensType(0); }, -1, -1},
      {[](TEyeRecord& c) { c.SetActiveTrack(1); }, 0, 1},
      {[](TEyeRecord& c) { c.SetLensType(1); }, -1, -1},
      {[](TEyeRecord& c) { c.SetActiveTrack(0); }, 1, 0},
      {[](TEyeRecord& c) { c.SetLensType(-1); }, -1, -1},
      {[](TEyeRecord& c) { c.SetActiveTrack(1); }, -1, -1},  // no family: nothing to show
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    steps[i].Do(*Controller);
    const auto shown = Shown();
    if (steps[i].Family < 0) {
      EXPECT_TRUE(shown.empty()) << "step " << i;
      EXPECT_EQ(Controller->ActiveFrame(), nullptr) << "step " << i;
    } else {
      // An assertion, because the checks below read shown[0].
      ASSERT_EQ(shown.size(), 1u) << "step " << i;
      EXPECT_EQ(shown[0], Made(steps[i].Family, steps[i].Track)) << "step " << i;
      EXPECT_EQ(Controller->ActiveFrame(), shown[0]) << "step " << i;
      // The container itself is not shown in this test, so isVisible would be false; isVisibleTo
      // asks whether the frame would appear along with its container.
      EXPECT_TRUE(shown[0]->isVisibleTo(&Container)) << "step " << i;
    }
  }
}

TEST_F(EyeRecord, TheSameTrackTwiceLeavesTheFrameInPlace) {
  Controller->SetLensType(2);
  Controller->SetActiveTrack(1);
  // Installed after the first placement, so that the frame's arrival is not counted and both
  // numbers start from a settled container.
  TChildCounter counter;
  Container.installEventFilter(&counter);
  Controller->SetActiveTrack(1);
  EXPECT_EQ(counter.Added, 0);
  EXPECT_EQ(counter.Removed, 0);
  Controller->SetActiveTrack(0);
  // A real change of track is one frame out and one in; a higher count would mean a frame is moved
  // about needlessly.
  EXPECT_EQ(counter.Removed, 1);
  EXPECT_EQ(counter.Added, 1);
  Container.removeEventFilter(&counter);
}

TEST_F(EyeRecord, FrameEventsReachTheControllerOnlyWhileEnabled) {
  std::vector<QObject*> senders;
  Controller->OnLensValueChange = [&](QObject* s) { senders.push_back(s); };
  Controller->SetLensType(2);
  Controller->SetActiveTrack(0);
  auto* frame = Made(2, 0);
  QObject editor;
  // The sender is an object apart from the frame, so the check further down can tell that the
  // frame passes on the editor that changed and not itself.
  frame->DoLensValueChange(&editor);
  EXPECT_TRUE(senders.empty());  // frames start silent
  Controller->EnableOnChange(true);
  frame->DoLensValueChange(&editor);
  ASSERT_EQ(senders.size(), 1u);
  EXPECT_EQ(senders[0], &editor);
  int imports = 0, deletes = 0;
  Controller->OnImportTopography = [&](QObject*) { ++imports; };
  Controller->OnDeleteTopography = [&](QObject*) { ++deletes; };
  frame->DoImportTopography(frame);
  frame->DoDeleteTopography(frame);
  EXPECT_EQ(imports, 1);
  EXPECT_EQ(deletes, 1);
  Controller->OnLensValueChange = nullptr;
  frame->DoLensValueChange(&editor);  // no handler: nothing, no crash
}

// With no active frame the controller answers in two ways: some members give a neutral value (NaN,
// false, or "silent") or do nothing, the others throw. Callers depend on which member does which,
// so moving one between the groups changes their behaviour.
TEST_F(EyeRecord, NamedValuesWithoutAFamilyOrOnTheWrongTrack) {
  EXPECT_TRUE(std::isnan(Controller->Results("r0")));
  EXPECT_TRUE(std::isnan(Controller->ExpectedRefra("Sph")));
  EXPECT_TRUE(std::isnan(Controller->Diameter()));
  EXPECT_FALSE(Controller->Enabled());
  EXPECT_TRUE(Controller->DisableOnChange());
  Controller->SetResults("r0", 7.8F);  // nothing, no crash
  Controller->FillFrame();
  Controller->SetImageFluo(nullptr, "", leNormal);

  // Accessors that need the active frame check for it.
  EXPECT_THROW(Controller->PreviousLens("r0"), EUnavailableForThisLensException);
  EXPECT_THROW(Controller->RoundResults(), EUnavailableForThisLensException);
  EXPECT_THROW(Controller->SetWearerSatisfaction(1), EUnavailableForThisLensException);
  EXPECT_THROW(Controller->UpdateFluoDatas(nullptr, 0, 0), EUnavailableForThisLensException);
  EXPECT_THROW(Controller->VisualAcuity("VL"), EUnavailableForThisLensException);
  EXPECT_THROW(Controller->BioValues("Comfort"), EUnavailableForThisLensException);
  Controller->SetLensType(2);  // a family, no track yet
  EXPECT_THROW(Controller->PreviousLens("r0"), EUnavailableForThisLensException);
  // A family alone gives no active frame, so the controller still reports itself silent.
  EXPECT_FALSE(Controller->DisableOnChange() == false);

  struct Row {
    const char* What;
    std::function<void(TEyeRecord&)> Call;
  };
  // First-lens track: follow-up values only.
  Controller->SetActiveTrack(0);
  // Each row is called through the same loop on the first-lens track. The casts to void drop the
  // results of the getters, since the exception is all that counts.
  const std::vector<Row> otherLensOnly{
      {"VisualAcuity", [](TEyeRecord& c) { (void)c.VisualAcuity("VL"); }},
      {"SetVisualAcuity", [](TEyeRecord& c) { c.SetVisualAcuity("VL", 1); }},
      {"ScaleVisualAcuity", [](TEyeRecord& c) { (void)c.ScaleVisualAcuity("VL"); }},
      {"SetScaleVisualAcuity", [](TEyeRecord& c) { c.SetScaleVisualAcuity("VL", 1); }},
      {"AdditionalRefraction", [](TEyeRecord& c) { (void)c.AdditionalRefraction("Sph"); }},
      {"BioValues", [](TEyeRecord& c) { (void)c.BioValues("Comfort"); }},
      {"FluoAnalysis", [](TEyeRecord& c) { (void)c.FluoAnalysis("Central"); }},
      {"BioCornealStaining", [](TEyeRecord& c) { (void)c.BioCornealStaining(); }},
      {"SetBioMobility", [](TEyeRecord& c) { c.SetBioMobility(1); }},
  };
  for (const auto& r : otherLensOnly) EXPECT_THROW(r.Call(*Controller), EOtherLensOnlyException) << r.What;

  Controller->SetActiveTrack(1);
  // Names are matched exactly, case included, and the two sets differ: the analysis refuses
  // "Centre" and "central", while the meniscus refuses "Central", which is the analysis's own name
  // for the place the meniscus calls "Center".
  EXPECT_THROW(Controller->FluoAnalysis("Centre"), EBadDataNameException);
  EXPECT_THROW(Controller->SetFluoAnalysis("central", 1), EBadDataNameException);
  EXPECT_THROW(Controller->TearsMeniscus("Central"), EBadDataNameException);
  EXPECT_THROW(Controller->SetTearsMeniscus("R2", 1), EBadDataNameException);
  EXPECT_THROW(Controller->Optimization("Mobility"), EUnavailableForThisLensException);  // orthok follow-up
  EXPECT_THROW(Controller->SetBioCornealStaining(9), EBeyondValuesException);
}

// Most values are read back through the controller; r0 and the model are also read from frame (0,
// 1) itself, which shows that they land there and not in a copy held by the controller.
TEST_F(EyeRecord, RoutedValuesReachTheActiveFrame) {
  Controller->SetLensType(0);
  Controller->SetActiveTrack(1);
  auto* frame = Made(0, 1);
  Controller->SetResults("r0", 7.8F);
  EXPECT_FLOAT_EQ(Controller->Results("r0"), 7.8F);
  EXPECT_FLOAT_EQ(frame->GetResults("r0"), 7.8F);
  Controller->SetExpectedRefra("sph", -1.25F);  // the editor is found without regard to case
  EXPECT_FLOAT_EQ(Controller->ExpectedRefra("Sph"), -1.25F);
  Controller->SetPreviousLens("diameter", 9.6F);
  EXPECT_FLOAT_EQ(Controller->PreviousLens("diameter"), 9.6F);
  Controller->SetRoundResults(0);
  EXPECT_EQ(Controller->RoundResults(), 0);
  // The value has two states: 0 stays 0, and 5 reads back as 1.
  Controller->SetRoundResults(5);
  EXPECT_EQ(Controller->RoundResults(), 1);
  Controller->SetBioValues("Comfort", 2);
  EXPECT_EQ(Controller->BioValues("Comfort"), 2);
  Controller->SetFluoAnalysis("PeripheralFlat", -3);
  EXPECT_FLOAT_EQ(Controller->FluoAnalysis("PeripheralFlat"), -3);

  EXPECT_EQ(Controller->BioCornealStaining(), 0);  // nothing selected
  Controller->SetBioCornealStaining(2);
  EXPECT_EQ(Controller->BioCornealStaining(), 2);
  // Setting 0 clears the selection, so the reading returns to what it was before anything was set.
  Controller->SetBioCornealStaining(0);
  EXPECT_EQ(Controller->BioCornealStaining(), 0);
  Controller->SetBioMobility(3);
  EXPECT_EQ(Controller->BioMobility(), 3);

  Controller->SetModel(lmQuorelDS);
  EXPECT_EQ(frame->Model(), lmQuorelDS);
  // The model and its settings are separate calls; between them the frame's settings are applied
  // one time.
  Controller->SetParametersSettings(lmQuorelDS);
  EXPECT_EQ(frame->SettingsCount, 1);
  Controller->SetEnabled(false);
  EXPECT_FALSE(Controller->Enabled());
  Controller->SetEnabled(true);
  EXPECT_TRUE(Controller->Enabled());
  Controller->SetDisableOnChange(true);
  EXPECT_TRUE(Controller->DisableOnChange());
}

TEST_F(EyeRecord, TopographyPictureOnlyOnAFollowUp) {
  QImage picture(4, 4, QImage::Format_ARGB32);
  picture.fill(Qt::red);
  Controller->SetLensType(2);
  Controller->SetActiveTrack(0);
  Controller->SetImageTopo(picture);
  // Both frames of the family are checked: on the first-lens track the picture must neither land
  // on the active frame nor slip through to the follow-up one.
  EXPECT_TRUE(Made(2, 1)->Topography.isNull());
  EXPECT_TRUE(Made(2, 0)->Topography.isNull());
  Controller->SetActiveTrack(1);
  Controller->SetImageTopo(picture);
  EXPECT_FALSE(Made(2, 1)->Topography.isNull());
}

TEST_F(EyeRecord, TearsMeniscusAndTheDialogValues) {
  Controller->SetLensType(2);
  Controller->SetActiveTrack(1);
  // On a follow-up one call writes two places: the frame's "Central" analysis value and the
  // dialogs' follow-up side, selected by true. The first-lens side, selected by false, stays at 0.
  Controller->SetTearsMeniscus("Center", 0.5F);
  EXPECT_FLOAT_EQ(Controller->TearsMeniscus("Center"), 0.5F);
  EXPECT_FLOAT_EQ(Made(2, 1)->Fluo["Central"], 0.5F);
  EXPECT_FLOAT_EQ(Controller->Dialogs().TearsMeniscus(true, "Center"), 0.5F);
  EXPECT_FLOAT_EQ(Controller->Dialogs().TearsMeniscus(false, "Center"), 0.0F);

  Controller->SetActiveTrack(0);
  Controller->SetTearsMeniscus("Center", 0.7F);  // the adjustment dialog only
  EXPECT_FLOAT_EQ(Controller->Dialogs().TearsMeniscus(false, "Center"), 0.7F);
  // The two sides are independent: 0.7 went to the first-lens side, and the follow-up keeps its
  // 0.5 in the dialog and in the frame.
  EXPECT_FLOAT_EQ(Controller->Dialogs().TearsMeniscus(true, "Center"), 0.5F);
  EXPECT_FLOAT_EQ(Made(2, 1)->Fluo["Central"], 0.5F);
  EXPECT_FLOAT_EQ(Controller->TearsMeniscus("Center"), 0.7F);

  // First lens: the suggestions are the first-lens frame's; on a follow-up the analysis dialog's.
  Controller->SetSuggestionGeometry("G2");
  Controller->SetSuggestionFleche(12);
  EXPECT_EQ(Made(2, 0)->Geometry, "G2");
  EXPECT_FLOAT_EQ(Made(2, 0)->Fleche, 12);
  Controller->SetActiveTrack(1);
  Controller->SetSuggestionGeometry("G3");
  EXPECT_EQ(Controller->SuggestionGeometry(), "G3");
  // G3 was set on the follow-up, so the first-lens frame keeps the G2 it was given before the
  // track changed.
  EXPECT_EQ(Made(2, 0)->Geometry, "G2");

  // Another two-state value: 2 reads back as 1.
  Controller->SetPrismStabilization(2);
  EXPECT_EQ(Controller->PrismStabilization(), 1);
  Controller->SetPrismStabilization(0);
  EXPECT_EQ(Controller->PrismStabilization(), 0);
  Controller->SetHalosComplain(1);
  EXPECT_EQ(Controller->HalosComplain(), 1);
  Controller->SetNbNights(5);
  Controller->SetNbSleepingHours(7.5F);
  EXPECT_FLOAT_EQ(Controller->NbNights(), 5);
  EXPECT_FLOAT_EQ(Controller->NbSleepingHours(), 7.5F);
}

TEST_F(EyeRecord, DestructionTakesTheFrameOutOfTheContainer) {
  Controller->SetLensType(1);
  Controller->SetActiveTrack(1);
  ASSERT_EQ(Shown().size(), 1u);
  // The container outlives the controller here, so the controller has to take its frame out
  // itself.
  Controller.reset();
  EXPECT_TRUE(Shown().empty());
}
