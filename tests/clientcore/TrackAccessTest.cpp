// Which tracks of the open record take changes, and what the editor enables for the shown one, without a window.

#include "TrackAccess.h"
#include "UnitEyeData.h"

#include <gtest/gtest.h>

namespace {

TEST(TrackAccess, OnlyTheLastTrackOfARecordTakesChanges) {
  TTrackAccess access;
  access.Open(false, 0);
  EXPECT_FALSE(access.IsReadOnly(0));
  // Two follow-ups: the first fitting and follow-up 1 are what was fitted then.
  access.SetLastPosition(2);
  EXPECT_EQ(access.TrackCount(), 3);
  EXPECT_TRUE(access.IsReadOnly(0));
  EXPECT_TRUE(access.IsReadOnly(1));
  EXPECT_FALSE(access.IsReadOnly(2));
  // The last follow-up deleted: follow-up 1 takes changes again.
  access.SetLastPosition(1);
  EXPECT_FALSE(access.IsReadOnly(1));
  // Either eye: the eye's own track decides.
  TEyeData left, right;
  left.Position = 0;
  right.Position = 1;
  EXPECT_TRUE(access.IsReadOnly(left));
  EXPECT_FALSE(access.IsReadOnly(right));
}

TEST(TrackAccess, ARecordOpenedReadOnlyTakesNoChangeOnAnyTrack) {
  TTrackAccess access;
  access.Open(true, 1);
  EXPECT_TRUE(access.RecordReadOnly());
  EXPECT_TRUE(access.IsReadOnly(0));
  EXPECT_TRUE(access.IsReadOnly(1));
  TEyeData eye;
  eye.Position = 1;
  const TEnabledControls e = access.EnabledControls(eye);
  EXPECT_FALSE(e.TopoButtons || e.Refraction || e.Keratometry || e.LensTypes || e.LensChoice);
  // The next record opens as the caller says.
  access.Open(false, 1);
  EXPECT_FALSE(access.IsReadOnly(1));
}

TEST(TrackAccess, EnablingRulesTable) {
  struct Row {
    int LastPosition;
    int Position;
    bool HasTopo;
    TEnabledControls E;
  };
  const Row rows[] = {
      // first lens only, no topography: everything
      {0, 0, false, {true, true, true, true, true}},
      // a topography locks the keratometry
      {0, 0, true, {true, true, false, true, true}},
      // one follow-up, shown: measurements locked, family locked, lens choice open
      {1, 1, false, {false, false, false, false, true}},
      // one follow-up, first lens shown: nothing
      {1, 0, false, {false, false, false, false, false}},
      // two follow-ups, the last one shown
      {2, 2, true, {false, false, false, false, true}},
      {2, 1, false, {false, false, false, false, false}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.LastPosition << " " << r.Position << " " << r.HasTopo);
    TTrackAccess access;
    access.Open(false, r.LastPosition);
    TEyeData eye;
    eye.Position = r.Position;
    eye.HasTopo = r.HasTopo;
    const TEnabledControls e = access.EnabledControls(eye);
    EXPECT_EQ(e.TopoButtons, r.E.TopoButtons);
    EXPECT_EQ(e.Refraction, r.E.Refraction);
    EXPECT_EQ(e.Keratometry, r.E.Keratometry);
    EXPECT_EQ(e.LensTypes, r.E.LensTypes);
    EXPECT_EQ(e.LensChoice, r.E.LensChoice);
  }
}

}  // namespace
