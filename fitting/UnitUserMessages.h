#pragma once
// The list of the band's remarks that an eye data object keeps when it is created with user messages:
// one entry per message id 0 to 21, each with an Active flag.

#include <functional>
#include <string>
#include <vector>

#include "UnitMarqueeBand.h"

class TUserMessage {
 public:
  TIDMessage Id;
  std::string Text;  // the enumerator's name
  bool AllowOrder;
  bool Active = false;
};

// Notification about one remark of the list (its sender and the remark).
using TOnOrderable = std::function<void(const void* Sender, const TUserMessage& UserMessage)>;

class TUserMessages {
 public:
  static constexpr std::size_t Count = 22;  // ids 0 to 21: ControlHourRequired is the band's only

  TUserMessages();

  TUserMessage& ByID(TIDMessage Id);
  const TUserMessage& ByID(TIDMessage Id) const;
  const std::string& TextByID(TIDMessage Id) const;
  void Append(TIDMessage Id);  // sets Active of the entry
  void Empty();                // clears Active on every entry

  const std::vector<TUserMessage>& Items() const { return FItems; }

 private:
  std::vector<TUserMessage> FItems;
};
