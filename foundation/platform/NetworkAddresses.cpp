/*
 * Walks the interface list for the first IPv4 address in use, returning an empty string when the
 * list cannot be obtained.
 */
#include "NetworkAddresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

std::string FirstNonLoopbackIPv4(const ifaddrs* List) {
  for (const ifaddrs* item = List; item; item = item->ifa_next) {
    // An interface without an address has a null ifa_addr, so this test must precede the family
    // check.
    if (!item->ifa_addr || item->ifa_addr->sa_family != AF_INET) continue;
    if ((item->ifa_flags & IFF_LOOPBACK) || !(item->ifa_flags & IFF_UP)) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(item->ifa_addr);
    if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) return text;
  }
  return {};
}

std::string FirstNonLoopbackIPv4() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  std::string found = FirstNonLoopbackIPv4(list);
  freeifaddrs(list);
  return found;
}
