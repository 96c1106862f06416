// Relayster's side of the topography channel: an exchange XML made into the wire text and framed. The frame must
// announce exactly the bytes that follow.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "UnitTopographySender.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string xml(fuzz::AsText(Data, Size));
  const std::string wire = ExchangeXmlWireText(xml);
  const std::string frame = TopographyMessageFrame(wire);
  if (frame.size() != wire.size() + 4) std::abort();
  const auto* b = reinterpret_cast<const unsigned char*>(frame.data());
  const std::uint32_t length =
      (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | std::uint32_t(b[3]);
  if (length != wire.size() || frame.compare(4, std::string::npos, wire) != 0) std::abort();
  return 0;
}
