/*
 * Keeps warning order handlers in a map and calls them one after another, inside the sender's own
 * call. The one manager is created on first use, registers itself as publisher in its constructor
 * and withdraws in its destructor; the free functions forward to it.
 */
#include "UnitMessageManager.h"

#include <QObject>

#include <vector>

TWarningOrderManager::TWarningOrderManager() { SetWarningOrderPublisher(this); }

TWarningOrderManager::~TWarningOrderManager() {
  // Another publisher may have been set since, and that one must stay.
  if (WarningOrderPublisher() == this) SetWarningOrderPublisher(nullptr);
}

TWarningOrderManager& TWarningOrderManager::Default() {
  static TWarningOrderManager manager;
  return manager;
}

int TWarningOrderManager::Subscribe(QObject* Subscriber, TWarningOrderListener Listener) {
  // Ids only grow, so walking the map in key order is walking in order of subscription.
  const int id = FNextId++;
  FSubscriptions.emplace(id, TSubscription{Subscriber, std::move(Listener)});
  return id;
}

void TWarningOrderManager::Unsubscribe(int SubscriptionId) { FSubscriptions.erase(SubscriptionId); }

void TWarningOrderManager::SendWarningOrder(const void* Sender, const TWarningOrder& Order) {
  // Subscriptions of destroyed subscribers go first; a listener may subscribe or unsubscribe
  // (itself or others) while the order is delivered, so walk a snapshot of the ids.
  std::erase_if(FSubscriptions, [](const auto& s) { return s.second.Subscriber.isNull(); });
  std::vector<int> ids;
  ids.reserve(FSubscriptions.size());
  for (const auto& [id, s] : FSubscriptions) ids.push_back(id);
  const TWarningOrder copy = Order;
  for (int id : ids) {
    // Looked up again by id, because an earlier listener may have removed this subscription.
    const auto it = FSubscriptions.find(id);
    if (it == FSubscriptions.end() || it->second.Subscriber.isNull()) continue;
    // The copy keeps the handler alive while it runs, even if it unsubscribes itself and its map
    // entry is erased.
    const TWarningOrderListener listener = it->second.Listener;
    listener(Sender, copy);
  }
}

int TWarningOrderManager::SubscriptionCount() const {
  int n = 0;
  for (const auto& [id, s] : FSubscriptions)
    if (!s.Subscriber.isNull()) ++n;
  return n;
}

int SubscribeWarningOrder(QObject* Subscriber, TWarningOrderListener Listener) {
  return TWarningOrderManager::Default().Subscribe(Subscriber, std::move(Listener));
}

void UnsubscribeWarningOrder(int SubscriptionId) { TWarningOrderManager::Default().Unsubscribe(SubscriptionId); }
