// The ".tzr" record exchange file: unpacked, read as record JSON, then the texts and choices the import dialog
// shows (the server's side answers with nothing).
#include <cstdint>
#include <stdexcept>

#include "FuzzSupport.h"
#include "UnitImportRecord.h"

namespace {

class TNoServer : public IImportRest {
 public:
  std::vector<std::pair<std::string, std::int32_t>> Users() override { return {{"Martin Anne", 3}}; }
  std::vector<std::int32_t> UsersFromAccountNumber(const std::string&) override { return {}; }
  std::vector<std::int32_t> UsersLike(const std::string&, const std::string&, const std::string&,
                                      const std::string&) override {
    return {};
  }
  json WearersLike(const std::string&, const std::string&, const std::string&) override {
    return json{{"wearers_list", json::array()}};
  }
  json AddFullImport(const json&) override { return json::object(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const auto file = fuzz::WriteScratchFile("record.tzr", fuzz::AsText(Data, Size));
  TNoServer server;
  TImportRecordFlow flow(server, TImportType::itTessaluneFile, 3, 0, file.string());
  flow.OwnVersion = "4.2.0";
  try {
    flow.Load();
  } catch (const ETzrFileError&) {
  }
  return 0;
}
