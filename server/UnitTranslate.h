#pragma once
// The server's own texts, French for the language 1036 and English for any other.
#include <cstdint>
#include <string>
#include <string_view>

// The text of Key (compared without case) in that language; "" for a key outside the table.
[[nodiscard]] std::string Translate(std::string_view Key, std::uint32_t Language);
