/*
 * Converts text between Windows-1252 bytes and UTF-8, with the Unicode code point as the step in
 * between. Towards UTF-8, a byte is looked up in a table built on first use by AppendUtf8. Towards
 * Windows-1252, DecodeUtf8 reads a code point and ByteOf finds its byte, with '?' standing in
 * where either of them fails. IsUtf8 runs the same decoder, so text it accepts never yields a '?'
 * for malformed bytes, though it may for characters outside the code page.
 */
#include "UnitWindows1252.h"

#include <array>
#include <cstdint>

namespace {

// Characters of the bytes 0x80..0x9F; the rest of the code page equals Unicode.
constexpr std::array<char16_t, 32> High = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Reverse of the High table: U+20AC is found at index 0 and gives 0x80. U+0085 is neither in the
// direct ranges nor in the table, so it gives -1.
int ByteOf(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (size_t i = 0; i < High.size(); ++i)
    if (High[i] == c) return static_cast<int>(0x80 + i);
  return -1;
}

// Decodes one UTF-8 sequence at text[i]; its length, or 0 when malformed (overlong, surrogate, cut).
size_t DecodeUtf8(std::string_view text, size_t i, char32_t& c) {
  const auto b = static_cast<unsigned char>(text[i]);
  size_t length;
  char32_t min;
  if (b < 0x80) {
    c = b;
    return 1;
  } else if (b >= 0xC2 && b <= 0xDF) {
    length = 2, c = b & 0x1F, min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3, c = b & 0x0F, min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4, c = b & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    const auto cont = static_cast<unsigned char>(text[i + k]);
    if ((cont & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 0xC0 | 0x29 = 0xE9.
    c = (c << 6) | (cont & 0x3F);
  }
  // The lead byte alone does not exclude everything: E0 80 80 decodes to 0, below its minimum
  // 0x800, and ED A0 80 to the surrogate U+D800.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

bool IsUtf8(std::string_view Text) {
  size_t i = 0;
  while (i < Text.size()) {
    if (static_cast<unsigned char>(Text[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t c = 0;
    const size_t length = DecodeUtf8(Text, i, c);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Windows1252ToUtf8(std::string_view Bytes) {
  // UTF-8 form of every byte, built once.
  static const std::array<std::string, 256> forms = [] {
    std::array<std::string, 256> f;
    for (int b = 0; b < 256; ++b) AppendUtf8(f[b], b >= 0x80 && b < 0xA0 ? High[b - 0x80] : static_cast<char32_t>(b));
    return f;
  }();
  std::string out;
  out.reserve(Bytes.size() + Bytes.size() / 2);
  for (const char ch : Bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80)
      out += ch;
    else
      out.append(forms[b]);
  }
  return out;
}

std::string Utf8ToWindows1252(std::string_view Text, size_t* Unmapped) {
  std::string out;
  out.reserve(Text.size());
  size_t unmapped = 0;
  size_t i = 0;
  while (i < Text.size()) {
    // Runs of ASCII are copied in one piece, as they are the same in both encodings.
    size_t ascii = i;
    while (ascii < Text.size() && static_cast<unsigned char>(Text[ascii]) < 0x80) ++ascii;
    if (ascii > i) {
      out.append(Text.substr(i, ascii - i));
      i = ascii;
      continue;
    }
    char32_t c = 0;
    const size_t length = DecodeUtf8(Text, i, c);
    if (length == 0) {
      out += '?';
      ++unmapped;
      ++i;
      continue;
    }
    const int b = ByteOf(c);
    if (b < 0) {
      out += '?';
      ++unmapped;
    } else {
      out += static_cast<char>(b);
    }
    i += length;
  }
  if (Unmapped) *Unmapped = unmapped;
  return out;
}
