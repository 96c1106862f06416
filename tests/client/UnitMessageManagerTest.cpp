/*
 * Checks how warning orders reach their subscribers through one shared manager. A subscription is
 * tied to a QObject and ends by its number or with the destruction of that object. Delivery
 * happens inside the sending call, so the tests can compare results right after it.
 */
#include "StationSeparator.h"
#include "UnitMessageManager.h"

#include <QObject>

#include <memory>
#include <string>
#include <vector>

namespace {

// The sender is kept as a bare address for comparison; the text is copied.
struct Received {
  const void* sender;
  int id;
  std::string text;
  std::string who;
};

}  // namespace

TEST(WarningOrders, DeliveredSynchronouslyToEverySubscriber) {
  std::vector<Received> got;
  QObject editor, frame;
  const int a = SubscribeWarningOrder(&editor, [&](const void* s, const TWarningOrder& o) {
    got.push_back({s, o.ID, o.Text, "editor"});
  });
  const int b = SubscribeWarningOrder(&frame, [&](const void* s, const TWarningOrder& o) {
    got.push_back({s, o.ID, o.Text, "frame"});
  });
  const int eye = 0;
  // The rules send through the core's publisher.
  SendWarningOrder(&eye, 1, "La rotation est trop haute");
  ASSERT_EQ(got.size(), 2u);  // both ran before the call returned
  // Subscribers are called in the order they subscribed.
  EXPECT_EQ(got[0].who, "editor");
  EXPECT_EQ(got[1].who, "frame");
  EXPECT_EQ(got[1].sender, &eye);
  EXPECT_EQ(got[1].id, 1);
  EXPECT_EQ(got[1].text, "La rotation est trop haute");
  UnsubscribeWarningOrder(a);
  UnsubscribeWarningOrder(b);
  got.clear();
  SendWarningOrder(&eye, TWarningOrder::create(2, "x"));
  EXPECT_TRUE(got.empty());
}

TEST(WarningOrders, DestroyedSubscriberIsNotCalled) {
  int calls = 0;
  auto frame = std::make_unique<QObject>();
  QObject editor;
  int editorCalls = 0;
  // The manager is shared by the whole program, so the count is compared with its value before the
  // test.
  const int before = TWarningOrderManager::Default().SubscriptionCount();
  SubscribeWarningOrder(frame.get(), [&](const void*, const TWarningOrder&) { ++calls; });
  const int e = SubscribeWarningOrder(&editor, [&](const void*, const TWarningOrder&) { ++editorCalls; });
  SendWarningOrder(nullptr, 1, "a");
  EXPECT_EQ(calls, 1);
  frame.reset();
  // Two were added and one went with its object, without an explicit unsubscribe.
  EXPECT_EQ(TWarningOrderManager::Default().SubscriptionCount(), before + 1);
  SendWarningOrder(nullptr, 1, "b");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(editorCalls, 2);
  UnsubscribeWarningOrder(e);
}

TEST(WarningOrders, ListenerMayDestroyAnotherSubscriberDuringDelivery) {
  auto second = std::make_unique<QObject>();
  QObject first;
  int secondCalls = 0;
  // The first listener destroys the second subscriber while the order is being delivered; the
  // second callback must then be skipped, even though it was subscribed when sending began.
  const int a = SubscribeWarningOrder(&first, [&](const void*, const TWarningOrder&) { second.reset(); });
  SubscribeWarningOrder(second.get(), [&](const void*, const TWarningOrder&) { ++secondCalls; });
  SendWarningOrder(nullptr, 1, "a");
  EXPECT_EQ(secondCalls, 0);
  UnsubscribeWarningOrder(a);
}
