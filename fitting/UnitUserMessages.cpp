/*
 * Copies the marquee table into a list once, then switches the Active flags of its entries on
 * singly or off together.
 */
#include "UnitUserMessages.h"

#include <stdexcept>

TUserMessages::TUserMessages() {
  FItems.reserve(Count);
  for (std::size_t i = 0; i < Count; ++i) {
    const TRecInfo& info = MarqueeMessages[i];
    FItems.push_back(TUserMessage{info.ID, std::string(info.IDText), info.AllowOrder, false});
  }
}

TUserMessage& TUserMessages::ByID(TIDMessage Id) {
  // The id serves as the position, so row i of MarqueeMessages must carry id i; Append instead
  // compares the stored Id and ignores one that is not in the list.
  const auto index = static_cast<std::size_t>(Id);
  if (index >= FItems.size()) throw std::out_of_range("TUserMessages: no user message for this id");
  return FItems[index];
}

const TUserMessage& TUserMessages::ByID(TIDMessage Id) const { return const_cast<TUserMessages*>(this)->ByID(Id); }

const std::string& TUserMessages::TextByID(TIDMessage Id) const { return ByID(Id).Text; }

void TUserMessages::Append(TIDMessage Id) {
  for (TUserMessage& item : FItems)
    if (item.Id == Id) {
      item.Active = true;
      return;
    }
}

void TUserMessages::Empty() {
  for (TUserMessage& item : FItems) item.Active = false;
}
