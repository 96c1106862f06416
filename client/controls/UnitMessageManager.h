#pragma once

#include "UnitWarningOrder.h"

#include <QPointer>

#include <functional>
#include <map>

class QObject;

// A subscriber's handler: the sender of the order (an eye, a frame) and the order.
using TWarningOrderListener = std::function<void(const void* Sender, const TWarningOrder& Order)>;

// Subscribes Listener on behalf of Subscriber and returns the subscription id. The subscription ends
// with UnsubscribeWarningOrder or, at the latest, when Subscriber is destroyed: a later order never
// reaches a freed frame.
int SubscribeWarningOrder(QObject* Subscriber, TWarningOrderListener Listener);
void UnsubscribeWarningOrder(int SubscriptionId);

// The client's message manager: delivers every warning order to the live subscribers, in the order
// in which they subscribed, on the calling (GUI) thread. It is the fitting rules' publisher from its
// first use to program end.
class TWarningOrderManager : public IWarningOrderPublisher {
 public:
  static TWarningOrderManager& Default();
  ~TWarningOrderManager() override;

  int Subscribe(QObject* Subscriber, TWarningOrderListener Listener);
  void Unsubscribe(int SubscriptionId);
  void SendWarningOrder(const void* Sender, const TWarningOrder& Order) override;
  // Live subscriptions (those of destroyed subscribers are not counted).
  int SubscriptionCount() const;

 private:
  TWarningOrderManager();
  struct TSubscription {
    QPointer<QObject> Subscriber;
    TWarningOrderListener Listener;
  };
  std::map<int, TSubscription> FSubscriptions;
  int FNextId = 1;
};
