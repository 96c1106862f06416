/*
 * Checks text compression in both directions. CompressString turns UTF-8 into Windows-1252 bytes,
 * deflates them and returns the stream as UTF-8 text, one character per byte; DecompressString
 * undoes this. The byte-level pair ZCompressBytes and ZDecompressBytes is used to build damaged or
 * oversized streams, which must raise EZDecompressionError.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include "UnitCompress.h"
#include "UnitWindows1252.h"

TEST(UnitCompress, RoundTrips) {
  std::string xml = "<?xml version=\"1.0\"?><Dossier><Patient><LastName>Lefèvre</LastName></Patient>";
  for (int i = 0; i < 3000; ++i) xml += "<v>" + std::to_string(i * 7 % 1000) + ",25</v>";
  xml += "</Dossier>";
  for (const std::string& text : {std::string(), std::string("é€"), std::string("Œuvre – “guillemets”"), xml}) {
    // Starts at a value no sample could produce, so a call that fails to write the count is
    // noticed.
    size_t unmapped = 99;
    const std::string packed = CompressString(text, &unmapped);
    EXPECT_EQ(unmapped, 0u);
    EXPECT_EQ(DecompressString(packed), text);
  }
}

TEST(UnitCompress, StreamIsZlibLevel9OfTheCodePageBytes) {
  const std::string text = "Kératométrie € 7,80 mm";
  const std::string bytes = Utf8ToWindows1252(text);
  // Converting the packed text back to code page bytes recovers the raw stream, which zlib can
  // then read directly.
  const std::string stream = Utf8ToWindows1252(CompressString(text));
  // zlib header: deflate, 32K window, maximum compression flag.
  ASSERT_GE(stream.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(stream[0]), 0x78);
  EXPECT_EQ(static_cast<unsigned char>(stream[1]), 0xDA);
  std::string unpacked(bytes.size(), '\0');
  // On entry this is the buffer's capacity, on return the size written. The buffer has exactly the
  // expected size, so longer output would not give Z_OK.
  uLongf length = unpacked.size();
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(unpacked.data()), &length,
                       reinterpret_cast<const Bytef*>(stream.data()), stream.size()),
            Z_OK);
  EXPECT_EQ(unpacked.substr(0, length), bytes);
  // An empty text gives a valid stream of an empty input.
  EXPECT_EQ(ZDecompressBytes(ZCompressBytes("")), "");
}

TEST(UnitCompress, CharactersOutsideTheCodePageComeBackAsQuestionMarks) {
  size_t unmapped = 0;
  const std::string packed = CompressString("a漢b", &unmapped);
  EXPECT_EQ(unmapped, 1u);
  EXPECT_EQ(DecompressString(packed), "a?b");
}

TEST(UnitCompress, BadStreamsAreRefused) {
  const std::string good = ZCompressBytes(std::string(5000, 'x') + "end");
  std::string corrupt = good;
  // Damage goes into the middle and into the last byte, which belongs to the checksum that ends a
  // zlib stream.
  corrupt[corrupt.size() / 2] ^= 0x55;
  corrupt[corrupt.size() - 1] ^= 0x55;
  const std::string cases[] = {
      "",                               // nothing at all
      "plain text, no stream",          // no zlib header
      corrupt,                          // damaged data or checksum
      good.substr(0, good.size() - 3),  // cut short
  };
  for (const auto& bytes : cases)
    EXPECT_THROW(ZDecompressBytes(bytes), EZDecompressionError) << bytes.size() << " bytes";
  EXPECT_THROW(DecompressString(""), EZDecompressionError);
  // A character no byte maps to cannot be part of a stream.
  EXPECT_THROW(DecompressString(Windows1252ToUtf8(good) + "漢"), EZDecompressionError);
}

TEST(UnitCompress, OutputIsCapped) {
  // 65 MiB of zeros pack into a few hundred KB: refused at the 64 MiB cap, not unpacked whole.
  const std::string zeros(size_t(65) << 20, '\0');
  std::string bomb(compressBound(zeros.size()), '\0');
  uLongf packedSize = bomb.size();
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(bomb.data()), &packedSize, reinterpret_cast<const Bytef*>(zeros.data()),
                      zeros.size(), Z_BEST_SPEED),
            Z_OK);
  bomb.resize(packedSize);
  EXPECT_LT(bomb.size(), 1000000u);
  try {
    ZDecompressBytes(bomb);
    FAIL() << "no error past the cap";
  } catch (const EZDecompressionError& e) {
    EXPECT_NE(std::string(e.what()).find("64 MiB"), std::string::npos) << e.what();
  }
  // The limit is inclusive: 2000 bytes are refused under a limit of 1000 but accepted under one of
  // exactly 2000.
  EXPECT_THROW(DecompressString(Windows1252ToUtf8(ZCompressBytes(std::string(2000, 'a'))), 1000), EZDecompressionError);
  EXPECT_EQ(DecompressString(Windows1252ToUtf8(ZCompressBytes(std::string(2000, 'a'))), 2000), std::string(2000, 'a'));
}
