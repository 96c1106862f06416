/*
 * Trims and compares text byte by byte with ASCII rules of its own, so no locale is consulted.
 */
#include "TextHelpers.h"

namespace {

// The cast matters: where char is signed, UTF-8 bytes from 0x80 up are negative and would count as
// blanks.
bool Blank(char C) { return static_cast<unsigned char>(C) <= ' '; }

char LowerAscii(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; }

}  // namespace

std::string_view TrimView(std::string_view Text) {
  while (!Text.empty() && Blank(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && Blank(Text.back())) Text.remove_suffix(1);
  return Text;
}

std::string Trim(std::string_view Text) { return std::string(TrimView(Text)); }

bool SameText(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (std::size_t i = 0; i < A.size(); ++i)
    if (LowerAscii(A[i]) != LowerAscii(B[i])) return false;
  return true;
}
