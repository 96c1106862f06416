#pragma once
// Our stand-in for the Windows application event log: syslog(3), with the product name as identity.
#include <string>

enum class TSystemLogLevel { slInformation, slWarning, slError };

void WriteSystemLog(TSystemLogLevel Level, const std::string& Text);
