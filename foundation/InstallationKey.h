#pragma once
// The form of the installation key: 64 hexadecimal digits, as the master's server makes it. The station command
// checks the key it is given, the server the key it finds in the settings store.
#include <algorithm>
#include <string>

inline bool IsInstallationKey(const std::string& Key) {
  return Key.size() == 64 && std::all_of(Key.begin(), Key.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}
