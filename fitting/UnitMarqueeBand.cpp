/*
 * Keeps a pointer to the one registered band, which it does not own, and forwards remarks.
 */
#include "UnitMarqueeBand.h"

namespace {
IInfoMarquee* RegisteredMarquee = nullptr;
}

IInfoMarquee* InfoMarquee() { return RegisteredMarquee; }

void SetInfoMarquee(IInfoMarquee* Marquee) { RegisteredMarquee = Marquee; }

void ManageMarquee(TIDMessage ID, bool AddMessage) {
  if (RegisteredMarquee != nullptr) RegisteredMarquee->Manage(ID, AddMessage);
}
