// The server's REST request decoder: verb (first byte: even GET, odd POST), target (up to the first line break),
// body (the rest).
#include <cstdint>

#include "FuzzSupport.h"
#include "RestEnvelope.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size == 0) return 0;
  const TRestVerb verb = (Data[0] & 1) != 0 ? rvPost : rvGet;
  auto rest = fuzz::AsText(Data + 1, Size - 1);
  const std::size_t eol = rest.find('\n');
  const auto target = rest.substr(0, eol);
  const auto body = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
  try {
    const TRestCall call = DecodeRestRequest(verb, target, body);
    for (const auto& argument : call.Arguments) (void)argument.dump();
  } catch (const ERestError&) {
  }
  return 0;
}
