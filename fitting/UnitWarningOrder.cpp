/*
 * Keeps one process-wide publisher pointer and forwards both forms of an order through it.
 */
#include "UnitWarningOrder.h"

namespace {
IWarningOrderPublisher* RegisteredPublisher = nullptr;
}

IWarningOrderPublisher* WarningOrderPublisher() { return RegisteredPublisher; }

// Only the pointer is stored, so it must be replaced or set to nullptr before the publisher is
// destroyed.
void SetWarningOrderPublisher(IWarningOrderPublisher* Publisher) { RegisteredPublisher = Publisher; }

void SendWarningOrder(const void* Sender, const TWarningOrder& Order) {
  if (RegisteredPublisher) RegisteredPublisher->SendWarningOrder(Sender, Order);
}

void SendWarningOrder(const void* Sender, std::int32_t ID, const std::string& Text) {
  SendWarningOrder(Sender, TWarningOrder::create(ID, Text));
}
