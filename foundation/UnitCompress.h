#pragma once
// Texts packed with zlib (zlib format, highest level), as the stored topographies and record export
// files hold them.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

class EZCompressionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Data that is no zlib stream, is cut short, or unpacks to more than the limit.
class EZDecompressionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Stored and imported streams never unpack past this: a larger output is refused, not allocated.
constexpr size_t DecompressionLimit = size_t(64) << 20;

// Raw bytes to a zlib stream at level 9, and back.
std::string ZCompressBytes(std::string_view Bytes);
std::string ZDecompressBytes(std::string_view Stream, size_t Limit = DecompressionLimit);

// UTF-8 text -> Windows-1252 bytes -> zlib stream, returned with each byte of the stream as the
// character Windows-1252 gives it (UTF-8), so the stream can travel inside JSON. Characters the code
// page lacks become '?' and are counted in Unmapped (when given).
std::string CompressString(std::string_view Text, size_t* Unmapped = nullptr);
// The reverse. Throws EZDecompressionError for a text that is no such stream (an empty text included).
std::string DecompressString(std::string_view Text, size_t Limit = DecompressionLimit);
