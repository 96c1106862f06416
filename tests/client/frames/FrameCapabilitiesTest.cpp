// What each of the five lens frames offers beyond the base, asked through the eye-record controller as the
// record editor asks it: a value the shown frame has reaches it, one it has not is no value of this lens.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPalette>
#include <QRadioButton>

#include <functional>
#include <string>

#include "LensFramesFixture.h"
#include "UnitOrthokFirst.h"
#include "UnitRecord.h"
#include "RecordFittingDialogs.h"
#include "UnitCommonTypes.h"

namespace {

// The program's five frames, the dialogs' values in memory.
struct TProgramFrames : TBaseRecordParts {
  std::unique_ptr<TFrameLens> MakeLensFrame(int LensType, int Track) override {
    return MakeRecordLensFrame(LensType, Track);
  }
};

class FrameCapabilities : public LensFramesFixture {
 protected:
  void SetUp() override {
    LensFramesFixture::SetUp();
    Controller = std::make_unique<TEyeRecord>(Frames, 1, nullptr);
    Controller->SetEyeSource(&Eyes);
  }
  void TearDown() override {
    Controller.reset();
    LensFramesFixture::TearDown();
  }
  TProgramFrames Frames;
  std::unique_ptr<TEyeRecord> Controller;
};

// True when the call reaches the frame, False when the lens has no such value.
bool Offered(const std::function<void()>& Call) {
  try {
    Call();
    return true;
  } catch (const EUnavailableForThisLensException&) {
    return false;
  }
}

TEST_F(FrameCapabilities, EachFrameAnswersWhatItsFamilyAndTrackHave) {
  struct Row {
    int Family, Track;
    bool Round, Suggestion, Fluo, Bio;
  };
  // Family 0 rigid, 1 soft, 2 orthokeratology; track 0 the first lens, 1 a follow-up.
  const Row rows[] = {
      {0, 0, false, false, false, false}, {0, 1, false, false, true, true}, {1, 0, false, false, false, false},
      {1, 1, false, false, false, true},  {2, 0, true, true, false, false}, {2, 1, true, false, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "family " << r.Family << " track " << r.Track);
    Controller->SetLensType(r.Family);
    Controller->SetActiveTrack(r.Track);
    EXPECT_EQ(Offered([&] { Controller->SetRoundResults(0); }), r.Round);
    if (r.Round) {
      EXPECT_EQ(Controller->RoundResults(), 0);
    }
    if (r.Track == 0) {
      // The first lens's suggestion is the frame's; a follow-up's is the fluorescein analysis dialog's.
      EXPECT_EQ(Offered([&] { Controller->SetSuggestionGeometry("G"); }), r.Suggestion);
      if (r.Suggestion) {
        EXPECT_EQ(Controller->SuggestionGeometry(), "G");
      }
      continue;
    }
    EXPECT_EQ(Offered([&] { Controller->SetFluoAnalysis("Central", 8); }), r.Fluo);
    if (r.Fluo) {
      EXPECT_FLOAT_EQ(Controller->FluoAnalysis("Central"), 8);
    }
    EXPECT_EQ(Offered([&] { Controller->SetBioValues("Comfort", 2); }), r.Bio);
    if (r.Bio) {
      EXPECT_EQ(Controller->BioValues("Comfort"), 2);
    }
  }
}

TEST_F(FrameCapabilities, TheFirstOrthokLensShowsTheSuggestedGeometryInRedWhileTheOtherIsChosen) {
  Controller->SetLensType(2);
  Controller->SetActiveTrack(0);
  auto* frame = qobject_cast<TFrameOrthokFirst*>(Controller->ActiveFrame());
  ASSERT_TRUE(frame);
  frame->RadioButtonGeometryToric->setChecked(true);
  const std::string spheric = TranslateConstant("Spheric");
  Controller->SetSuggestionGeometry(spheric);
  EXPECT_EQ(frame->EditSuggestionGeometry->text().toStdString(), spheric);
  EXPECT_EQ(frame->EditSuggestionGeometry->palette().color(QPalette::Text), QColor(Qt::red));
  Controller->SetSuggestionGeometry(TranslateConstant("Toric"));
  EXPECT_EQ(frame->EditSuggestionGeometry->palette().color(QPalette::Text), QColor(Qt::black));
  EXPECT_EQ(Controller->SuggestionGeometry(), TranslateConstant("Toric"));
}

}  // namespace
