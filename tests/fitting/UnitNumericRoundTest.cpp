#include "UnitNumericRound.h"
#include "UnitWarningOrder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
}

TEST(NumericRound, PutsValuesOnTheStepGrid) {
  struct Case {
    float value, min, max, step, expected;
  } cases[] = {
      {7.37f, 7.0f, 8.0f, 0.05f, 7.35f},
      {7.375f, 7.0f, 8.0f, 0.05f, 7.35f},  // a half step goes down
      {7.38f, 7.0f, 8.0f, 0.05f, 7.40f},
      {7.425f, 7.0f, 8.0f, 0.05f, 7.40f},   // also when the nearest integer would be even upward
      {-1.3f, -3.0f, 3.0f, 0.25f, -1.25f},  // a range across 0: grid through 0
      {-1.375f, -3.0f, 3.0f, 0.25f, -1.5f},
      {1.3f, 0.1f, 3.0f, 0.25f, 1.35f},  // grid anchored at the low bound
      {9.0f, 7.0f, 8.0f, 0.05f, 9.0f},   // no clamping
      {6.02f, 7.0f, 8.0f, 0.05f, 6.0f},  // below the low bound, still on the grid
      {1.3f, NaN, 3.0f, 0.25f, 1.25f},   // no low bound: grid through 0
      {1.3f, NaN, NaN, 0.25f, 1.25f},
      {37.0f, -200.0f, 200.0f, 10.0f, 40.0f},
      {7.37f, 7.0f, 8.0f, 0.0f, 7.37f},  // no step
      {7.37f, 7.0f, 8.0f, NaN, 7.37f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(NumericRound(c.value, c.min, c.max, c.step), c.expected, 1e-5f)
        << c.value << " min " << c.min << " max " << c.max << " step " << c.step;
  EXPECT_TRUE(std::isnan(NumericRound(NaN, 7.0f, 8.0f, 0.05f)));
}

namespace {
struct RecordingPublisher : IWarningOrderPublisher {
  const void* sender = nullptr;
  TWarningOrder order;
  int calls = 0;
  void SendWarningOrder(const void* Sender, const TWarningOrder& Order) override {
    sender = Sender;
    order = Order;
    ++calls;
  }
};
}  // namespace

TEST(WarningOrder, GoesToTheRegisteredPublisherOnly) {
  SendWarningOrder(nullptr, 1, "nobody listens");  // nothing registered: nothing happens
  RecordingPublisher p;
  SetWarningOrderPublisher(&p);
  const int eye = 0;
  SendWarningOrder(&eye, 1, "advice");
  EXPECT_EQ(p.calls, 1);
  EXPECT_EQ(p.sender, &eye);
  EXPECT_EQ(p.order.ID, 1);
  EXPECT_EQ(p.order.Text, "advice");
  SetWarningOrderPublisher(nullptr);
  SendWarningOrder(&eye, TWarningOrder::create(2, "later"));
  EXPECT_EQ(p.calls, 1);
}
