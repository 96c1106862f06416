#include "ServerMethodsUnitVusk.h"

#include <array>

#include "UnitDModData.h"
#include "UnitFileInfos.h"

using nlohmann::ordered_json;

namespace {

std::optional<ordered_json> Version(TServerMethodsVusk&, const std::vector<ordered_json>&) {
  return ordered_json(GetProgramVersion());
}

// One line per method; the name is the one of the REST table (rest/RestMethods.cpp).
constexpr std::array<TServerMethodEntry, 1> Methods{{
    {"Version", &Version},
}};

}  // namespace

std::span<const TServerMethodEntry> ServerMethodTable() { return Methods; }

const TServerMethodEntry* FindServerMethod(std::string_view Name) {
  for (const auto& entry : Methods)
    if (entry.Name == Name) return &entry;
  return nullptr;
}
