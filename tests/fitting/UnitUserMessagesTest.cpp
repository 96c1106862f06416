/*
 * Checks that message ids, their order flags and the eye data keys stay consistent between the
 * tables that hold them. The marquee calls go through one globally registered band, replaced here
 * by a recorder, so a test that registers one has to remove it again.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "UnitEyeDataKeys.h"
#include "UnitMarqueeBand.h"
#include "UnitUserMessages.h"

namespace {

// Keeps the Manage calls in the order they arrive; Clear leaves no trace.
class RecordingMarquee : public IInfoMarquee {
 public:
  std::vector<std::pair<TIDMessage, bool>> Calls;
  void Manage(TIDMessage ID, bool AddMessage) override { Calls.emplace_back(ID, AddMessage); }
  void Clear(bool) override {}
};

}  // namespace

TEST(UserMessages, HoldIdsZeroToTwentyOneWithTheBandsOrderFlags) {
  TUserMessages messages;
  ASSERT_EQ(messages.Items().size(), 22u);
  // Ids missing from this set, such as 0 or 5, must have AllowOrder false.
  const std::set<int> advices{1, 2, 3, 4, 9, 10, 12, 16, 18, 19, 20};
  for (int id = 0; id < 22; ++id) {
    const TUserMessage& m = messages.ByID(static_cast<TIDMessage>(id));
    EXPECT_EQ(static_cast<int>(m.Id), id);
    EXPECT_EQ(m.AllowOrder, advices.count(id) == 1) << id;
    EXPECT_FALSE(m.Active);
  }
  EXPECT_EQ(messages.TextByID(TIDMessage::ErrorPLowerThanK), "ErrorPLowerThanK");
  EXPECT_THROW(messages.ByID(TIDMessage::ControlHourRequired), std::out_of_range);  // the band's only

  messages.Append(TIDMessage::Diff_Es_Ef);
  EXPECT_TRUE(messages.ByID(TIDMessage::Diff_Es_Ef).Active);
  // Empty only resets the Active flag: the message itself can still be looked up afterwards.
  messages.Empty();
  EXPECT_FALSE(messages.ByID(TIDMessage::Diff_Es_Ef).Active);
}

TEST(MarqueeBand, TableRowsMatchTheirIdsAndManageReachesOnlyARegisteredBand) {
  // A row's position must equal its id, since the table is indexed by id, as two lines below.
  for (std::size_t i = 0; i < MarqueeMessageCount; ++i) EXPECT_EQ(static_cast<std::size_t>(MarqueeMessages[i].ID), i);
  EXPECT_EQ(MarqueeIDText(TIDMessage::ControlHourRequired), "ControlHourRequired");
  EXPECT_FALSE(MarqueeMessages[static_cast<std::size_t>(TIDMessage::ControlHourRequired)].AllowOrder);

  ASSERT_EQ(InfoMarquee(), nullptr);
  ManageMarquee(TIDMessage::LensCallSAPBlock, true);  // no band: nothing happens
  RecordingMarquee band;
  SetInfoMarquee(&band);
  ManageMarquee(TIDMessage::LensCallSAPBlock, true);
  ManageMarquee(TIDMessage::Diff_Es_Ef, false);
  // Unregistered before the assertions because band is a local and a failing ASSERT leaves the
  // test at once, which would keep a dangling pointer registered.
  SetInfoMarquee(nullptr);
  ASSERT_EQ(band.Calls.size(), 2u);
  EXPECT_EQ(band.Calls[0], std::make_pair(TIDMessage::LensCallSAPBlock, true));
  EXPECT_EQ(band.Calls[1], std::make_pair(TIDMessage::Diff_Es_Ef, false));
}

TEST(EyeDataKeys, EveryKeyIsListedOnceAcrossTheThreeDictionaries) {
  std::set<std::string_view> seen;
  auto add = [&](auto const& keys) {
    // seen is shared by the three calls, so insert also reports a key that sits in two different
    // dictionaries.
    for (std::string_view key : keys) EXPECT_TRUE(seen.insert(key).second) << key;
  };
  add(EyeFloatKeys);
  add(EyeIntegerKeys);
  add(EyeTextKeys);
  EXPECT_EQ(EyeKey::old_model_id, "old_model_id");
  EXPECT_EQ(EyeKey::Sph_mes, "Sph_mes");
  // Every "old_" key names the previous lens's value of a key that exists without the prefix, or of
  // "DiaT", "C" (older names).
  for (std::string_view key : seen) {
    // For example, "old_model_id" requires "model_id". This runs after all three lists are added,
    // so the plain key may come from any of them.
    if (key.substr(0, 4) == EyeKey::OldPrefix) {
      EXPECT_TRUE(seen.count(key.substr(4)) == 1) << key;
    }
  }
}
