#pragma once
// The installation's questions for one station: whether it is the practice's master station or a secondary
// station, and on a secondary station the master's address and installation key. The answers go into the user's
// settings store, where the client and the server read them.
#include <filesystem>
#include <string>
#include <vector>

// An IPv4 address or a host name (labels of letters, digits and inner hyphens, not all digits at the end); not
// an IPv6 address, since the server listens on IPv4 only.
bool IsValidMasterHost(const std::string& Host);
bool IsIPv6Address(const std::string& Host);

struct TStationOutcome {
  int Status = 0;  // 0 done, 1 refused (nothing written), 2 the command line is not understood
  std::string Output;
  std::string Error;
};

// Runs the command line (without the program name): "master [--unless-set]", "secondary --master HOST --key KEY",
// "key".
// Program is the station command's own path, shown in the advice it prints.
TStationOutcome RunStationCommand(const std::vector<std::string>& Arguments, const std::filesystem::path& Store,
                                  const std::string& Program);

// The usage text.
std::string StationUsage(const std::string& Program);
