/*
 * Keeps one non-owning pointer to the client's services, null until set, which every function here
 * reaches through Registered(); nested scopes must end in reverse order so that each restores its
 * predecessor.
 */
#include "UnitClientServices.h"

#include <stdexcept>

namespace {

IClientServices*& Registered() {
  static IClientServices* services = nullptr;
  return services;
}

}  // namespace

void SetClientServices(IClientServices* Services) { Registered() = Services; }

IClientServices& ClientServices() {
  if (Registered() == nullptr) throw std::logic_error("The client services are not registered.");
  return *Registered();
}

bool HasClientServices() { return Registered() != nullptr; }

TClientServicesScope::TClientServicesScope(IClientServices& Services) : FPrevious(Registered()) {
  Registered() = &Services;
}

TClientServicesScope::~TClientServicesScope() { Registered() = FPrevious; }
