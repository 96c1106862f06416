#pragma once
// The text helpers every layer shares, on UTF-8 (or single-byte) strings, whatever the C library's locale.
#include <string>
#include <string_view>

// Without the blanks and control characters at both ends: the bytes up to the space, as Delphi's Trim removes
// them. Bytes of UTF-8 (and a no-break space) stay.
std::string_view TrimView(std::string_view Text);
std::string Trim(std::string_view Text);

// Equal but for the case of the ASCII letters, as Delphi's SameText compares.
bool SameText(std::string_view A, std::string_view B);
