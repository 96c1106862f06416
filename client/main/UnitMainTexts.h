#pragma once
// Small text helpers of the main window.
#include <initializer_list>
#include <string>
#include <string_view>

// The text with each "%s" replaced by the next argument, in order (missing arguments leave "%s" out).
std::string FormatText(std::string_view Pattern, std::initializer_list<std::string> Arguments);
