#pragma once
#include <string>

// The first IPv4 address of a non-loopback interface that is up, as getifaddrs lists them; empty when none.
std::string FirstNonLoopbackIPv4();

struct ifaddrs;
// The same choice over a given interface list.
std::string FirstNonLoopbackIPv4(const ifaddrs* List);
