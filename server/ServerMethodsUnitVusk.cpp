/*
 * Joins the method entries of the separate areas into one table, built on first use, looks entries
 * up in it by exact name, and words the failure of a call.
 */
#include "ServerMethodsUnitVusk.h"

#include <array>

#include "ServerMethodsCommon.h"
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

std::span<const TServerMethodEntry> ServerMethodTable() {
  // The methods of each area (ServerMethods*.cpp) after the ones above.
  static const std::vector<TServerMethodEntry> table = [] {
    std::vector<TServerMethodEntry> all(Methods.begin(), Methods.end());
    for (auto area : {ServerMethodsUsersEntries(), ServerMethodsRecordsEntries(), ServerMethodsTopographiesEntries(),
                      ServerMethodsImportEntries()})
      all.insert(all.end(), area.begin(), area.end());
    return all;
  }();
  // The table is const and static, so spans and entry pointers taken from it stay valid between
  // calls.
  return table;
}

const TServerMethodEntry* FindServerMethod(std::string_view Name) {
  // The first match wins: an entry of this file hides an area's entry of the same name.
  for (const auto& entry : ServerMethodTable())
    if (entry.Name == Name) return &entry;
  return nullptr;
}

std::string FailureText(const std::exception& Failure) {
  // Matches the library's base exception, so parse, type and range errors all get this text.
  if (dynamic_cast<const nlohmann::ordered_json::exception*>(&Failure))
    return "the request holds a member of the wrong kind, or lacks one";
  return Failure.what();
}
