#pragma once
// The single-byte code page of stored and exchanged texts (compressed topographies, the topography
// message, files for other programs): Windows-1252. Every byte maps to one character and back; the
// five bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to U+0081...U+009D.

#include <cstddef>
#include <string>
#include <string_view>

// Whether a text is well-formed UTF-8: no overlong form, no surrogate, nothing above U+10FFFF, no cut sequence.
bool IsUtf8(std::string_view Text);

// Appends one Unicode code point to a UTF-8 text.
void AppendUtf8(std::string& out, char32_t c);

// Bytes in Windows-1252 to UTF-8 text.
std::string Windows1252ToUtf8(std::string_view Bytes);

// UTF-8 text to Windows-1252 bytes. A character the code page lacks, or a byte that is no valid UTF-8,
// is written as '?' and counted in Unmapped (when given) so the caller may report it.
std::string Utf8ToWindows1252(std::string_view Text, size_t* Unmapped = nullptr);
