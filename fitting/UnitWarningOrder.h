#pragma once
// Warning orders: short texts with a number that the fitting rules send to every subscribed lens
// frame (for instance the advice of a parameter refresh). The client's message manager delivers
// them; the rules only see the publisher below. With no publisher registered an order goes nowhere.

#include <cstdint>
#include <string>

struct TWarningOrder {
  std::int32_t ID = 0;
  std::string Text;

  static TWarningOrder create(std::int32_t FID, const std::string& FText) { return {FID, FText}; }
};

class IWarningOrderPublisher {
 public:
  virtual ~IWarningOrderPublisher() = default;
  // Delivers the order synchronously: every subscriber has run when it returns.
  virtual void SendWarningOrder(const void* Sender, const TWarningOrder& Order) = 0;
};

// The publisher registered while the client's message manager exists (nullptr when there is none).
IWarningOrderPublisher* WarningOrderPublisher();
void SetWarningOrderPublisher(IWarningOrderPublisher* Publisher);

// Sends through the registered publisher; Sender is the object the order comes from (an eye, a frame).
void SendWarningOrder(const void* Sender, const TWarningOrder& Order);
void SendWarningOrder(const void* Sender, std::int32_t ID, const std::string& Text);
