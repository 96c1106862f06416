/*
 * Packs bytes into zlib streams and unpacks them, and wraps both so that a stream can be kept as
 * text. Going in, UTF-8 text becomes Windows-1252 bytes, is deflated, and the bytes of the stream
 * are read as Windows-1252 characters and written as UTF-8; coming back, the same steps run in
 * reverse. Both loops feed zlib block by block through a fixed buffer, and their zlib error paths
 * end the stream before they throw.
 */
#include "UnitCompress.h"

#include <algorithm>

#include <zlib.h>

#include "UnitWindows1252.h"

namespace {

constexpr size_t BlockSize = 2048;

std::string ZlibMessage(const char* what, const z_stream& z, int rc) {
  std::string text = what;
  text += ": ";
  text += z.msg ? z.msg : zError(rc);
  return text;
}

}  // namespace

std::string ZCompressBytes(std::string_view Bytes) {
  z_stream z{};
  int rc = deflateInit(&z, Z_BEST_COMPRESSION);
  if (rc != Z_OK) throw EZCompressionError(ZlibMessage("compression failed", z, rc));
  std::string out;
  unsigned char buffer[BlockSize];
  size_t done = 0;
  do {
    // An empty input still passes here once with a zero block and Z_FINISH, which yields a valid
    // empty stream.
    const size_t block = std::min(BlockSize, Bytes.size() - done);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Bytes.data() + done));
    z.avail_in = static_cast<uInt>(block);
    done += block;
    const int flush = done == Bytes.size() ? Z_FINISH : Z_NO_FLUSH;
    // A full buffer may hide pending output, so deflate repeats until it leaves room.
    do {
      z.next_out = buffer;
      z.avail_out = sizeof buffer;
      rc = deflate(&z, flush);
      if (rc == Z_STREAM_ERROR) {
        deflateEnd(&z);
        throw EZCompressionError(ZlibMessage("compression failed", z, rc));
      }
      out.append(reinterpret_cast<char*>(buffer), sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
  } while (done < Bytes.size());
  deflateEnd(&z);
  return out;
}

std::string ZDecompressBytes(std::string_view Stream, size_t Limit) {
  z_stream z{};
  int rc = inflateInit(&z);
  if (rc != Z_OK) throw EZDecompressionError(ZlibMessage("decompression failed", z, rc));
  std::string out;
  unsigned char buffer[BlockSize];
  size_t done = 0;
  rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (z.avail_in == 0) {
      if (done == Stream.size()) {
        inflateEnd(&z);
        throw EZDecompressionError("decompression failed: the compressed data is incomplete");
      }
      const size_t block = std::min(BlockSize, Stream.size() - done);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Stream.data() + done));
      z.avail_in = static_cast<uInt>(block);
      done += block;
    }
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    // Z_BUF_ERROR only means no progress was possible; the next pass refills the input or reports
    // it incomplete.
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
      const std::string message = ZlibMessage("decompression failed", z, rc == Z_NEED_DICT ? Z_DATA_ERROR : rc);
      inflateEnd(&z);
      throw EZDecompressionError(message);
    }
    const size_t produced = sizeof buffer - z.avail_out;
    // Checked before appending, so the result never grows past Limit; exactly Limit bytes are
    // accepted.
    if (out.size() + produced > Limit) {
      inflateEnd(&z);
      throw EZDecompressionError("decompression failed: the data unpacks to more than " + std::to_string(Limit >> 20) +
                                 " MiB");
    }
    out.append(reinterpret_cast<char*>(buffer), produced);
  }
  inflateEnd(&z);
  return out;
}

std::string CompressString(std::string_view Text, size_t* Unmapped) {
  return Windows1252ToUtf8(ZCompressBytes(Utf8ToWindows1252(Text, Unmapped)));
}

std::string DecompressString(std::string_view Text, size_t Limit) {
  size_t unmapped = 0;
  const std::string stream = Utf8ToWindows1252(Text, &unmapped);
  // A replaced character would alter the stream, so it is refused before inflating.
  if (unmapped != 0)
    throw EZDecompressionError("decompression failed: the text holds characters that are no compressed data");
  return Windows1252ToUtf8(ZDecompressBytes(stream, Limit));
}
