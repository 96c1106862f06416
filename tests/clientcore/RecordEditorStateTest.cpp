// What the record editor shows after a change, without a window: reversed keratometry, order and print,
// new follow-up and the warning.

#include "RecordEditorState.h"
#include "TrackAccess.h"
#include "UnitTopographs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

TTrackAccess Access(bool ReadOnly) {
  TTrackAccess a;
  a.Open(ReadOnly, 0);
  return a;
}

TEST(RecordEditorState, ReversedKeratometryRaisesTheBandAndTheRedCaptions) {
  TReversedKeratometry r = ReversedKeratometry(7.8F, 7.6F, 7.8F, 7.6F);
  EXPECT_EQ(r.Band, false);
  EXPECT_EQ(r.Labels, false);
  // The steep meridian flatter than the flat one; the shown Kf below Ks.
  r = ReversedKeratometry(7.8F, 7.9F, 7.8F, 7.9F);
  EXPECT_EQ(r.Band, true);
  EXPECT_EQ(r.Labels, true);
  // The band follows the adjusted keratometry, the captions what the editors show.
  r = ReversedKeratometry(7.8F, 7.6F, 7.5F, 7.6F);
  EXPECT_EQ(r.Band, false);
  EXPECT_EQ(r.Labels, true);
  // An unknown meridian leaves both as they are.
  r = ReversedKeratometry(std::nanf(""), 7.9F, 7.8F, 7.9F);
  EXPECT_FALSE(r.Band.has_value());
  EXPECT_FALSE(r.Labels.has_value());
}

TEST(RecordEditorState, OrderFollowUpAndWarningAfterAChange) {
  struct Row {
    bool Complete, Valid, ReadOnly;
    bool Print, FollowUp, Warning;
  };
  const Row rows[] = {{true, true, false, true, true, false},   {true, false, false, true, true, true},
                      {false, true, false, false, false, true}, {false, false, false, false, false, true},
                      {true, true, true, false, false, false},  {false, true, true, false, false, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.Complete << r.Valid << r.ReadOnly);
    const TRecordEditorState s = RecordEditorState(r.Complete, r.Valid, false, lmVOKM, lmVOKM, Access(r.ReadOnly));
    EXPECT_EQ(s.PrintEnabled, r.Print);
    EXPECT_EQ(s.FollowUpEnabled, r.FollowUp);
    EXPECT_EQ(s.Warning, r.Warning);
  }
}

TEST(RecordEditorState, FollowUpOutsideTheMakersModeOnlyForOrthoKModels) {
  EXPECT_TRUE(FollowUpTabEnabled(true, true, lmIku, lmQuorelDS));
  EXPECT_FALSE(FollowUpTabEnabled(false, true, lmVOKM, lmVOKM));
  EXPECT_TRUE(FollowUpTabEnabled(true, false, lmVOKM, lmVOKSendral));
  EXPECT_TRUE(FollowUpTabEnabled(true, false, lmUnknown, lmVOKM));
  EXPECT_FALSE(FollowUpTabEnabled(true, false, lmVOKM, lmVOKH));
  EXPECT_FALSE(FollowUpTabEnabled(false, false, lmVOKM, lmVOKM));
  EXPECT_FALSE(RecordEditorState(true, true, false, lmVOKM, lmQuorelDS, Access(false)).FollowUpEnabled);
  EXPECT_TRUE(RecordEditorState(true, true, true, lmVOKM, lmQuorelDS, Access(false)).FollowUpEnabled);
  EXPECT_FALSE(FollowUpTabEnabled(true, true, lmVOKM, lmVOKM, Access(true)));
}

}  // namespace

namespace {

TEST(RecordEditorState, OrthoKIsOfferedToTheMakerAndToAPractitionerWithATopographer) {
  const auto tags = [](bool OrthoK) {
    std::vector<int> t;
    for (const TLensFamilyItem& i : OfferedLensFamilies(OrthoK)) t.push_back(i.Tag);
    return t;
  };
  EXPECT_EQ(tags(true), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(tags(false), (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(std::string(OfferedLensFamilies(true)[2].Key), "OrthoK");
  EXPECT_TRUE(OrthoKOffered(true, toNone));
  EXPECT_TRUE(OrthoKOffered(false, toMedmont));
  EXPECT_TRUE(OrthoKOffered(false, toTms4));
  EXPECT_FALSE(OrthoKOffered(false, toNone));
}

// Families by the combo's tag: 0 rigid, 1 soft, 2 orthokeratology, 3 keratoconus.
TEST(RecordEditorState, WhichChangeComputesThePictureOrTheResultsAndWhen) {
  struct Row {
    int Family;
    TModel Model;
    bool Complete, Before, After;
  };
  const std::vector<Row> rows{
      {2, lmVOKM, false, true, false},       // orthokeratology: before the state, complete or not
      {2, lmVOKM, true, true, false},        //
      {2, lmUnknown, true, false, false},    // no model: nothing to compute
      {0, lmQuorelDS, true, false, true},    // rigid: after the state, once complete
      {0, lmQuorelDS, false, false, false},  //
      {1, lmLindrel, true, false, true},     // soft likewise
      {1, lmUnknown, true, false, false},    //
      {3, lmQuorelDS, true, false, false},   // keratoconus: never
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "family " << r.Family << " model " << static_cast<int>(r.Model) << " complete "
                                    << r.Complete);
    EXPECT_EQ(ComputesBeforeState(r.Family, r.Model), r.Before);
    EXPECT_EQ(ComputesAfterState(r.Family, r.Model, r.Complete), r.After);
  }
}

}  // namespace
