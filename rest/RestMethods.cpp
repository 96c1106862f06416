/*
 * Holds the constant table of REST methods and looks rows up in it. Each row views its arguments
 * through a span over one of the arrays defined ahead of the table, and some arrays serve several
 * rows, so an edit to one reaches every row that names it. RestMethods, FindRestMethod and
 * RestMethod hand out a view, a pointer or a reference into the table itself, never a copy. Table
 * and arrays are constant and have static storage, so callers may keep what they get and must not
 * free it.
 */
#include "RestMethods.h"

#include <array>
#include <stdexcept>
#include <string>

namespace {

// Needs its type spelled out: the arrays below deduce element type and size from their
// initialisers, and an empty one gives nothing to deduce from.
constexpr std::array<TRestArgument, 0> NoArgs{};
constexpr std::array RecordIDArg{TRestArgument{"RecordID", rkInteger}};
constexpr std::array RecordIdArg{TRestArgument{"RecordId", rkInteger}};
constexpr std::array UserIDArg{TRestArgument{"UserID", rkInteger}};
constexpr std::array UserIdArg{TRestArgument{"UserId", rkInteger}};
constexpr std::array WearerIDArg{TRestArgument{"WearerID", rkInteger}};
constexpr std::array WearerIdArg{TRestArgument{"WearerId", rkInteger}};
constexpr std::array IdArg{TRestArgument{"Id", rkInteger}};
constexpr std::array WearerRecordArg{TRestArgument{"Wearer_record", rkObject}};
constexpr std::array UserArg{TRestArgument{"User", rkObject}};
constexpr std::array WearerArg{TRestArgument{"Wearer", rkObject}};
constexpr std::array InfosArg{TRestArgument{"Infos", rkObject}};
constexpr std::array RecArg{TRestArgument{"Rec", rkObject}};
constexpr std::array TopographyArg{TRestArgument{"Topography", rkValue}};
constexpr std::array FullImportArg{TRestArgument{"WearerRecord", rkObject}};
constexpr std::array TablenameArg{TRestArgument{"Tablename", rkText}};
constexpr std::array AccountNumberArg{TRestArgument{"AccountNumber", rkValue}};
constexpr std::array RecordTrackArgs{TRestArgument{"RecordId", rkInteger}, TRestArgument{"Track", rkInteger}};
constexpr std::array RecordPositionArgs{TRestArgument{"RecordId", rkInteger}, TRestArgument{"Position", rkInteger}};
constexpr std::array EyePositionArgs{TRestArgument{"EyeId", rkInteger}, TRestArgument{"Position", rkInteger}};
constexpr std::array RecordUserArgs{TRestArgument{"RecordId", rkInteger}, TRestArgument{"UserId", rkInteger}};
// The integer comes before the object, so FirstJsonArgument gives 1: one leading scalar goes into
// the path and the object into the body.
constexpr std::array RecordNotesArgs{TRestArgument{"RecordId", rkInteger}, TRestArgument{"RecordNotes", rkObject}};
constexpr std::array RecordDatesArgs{TRestArgument{"RecordId", rkInteger}, TRestArgument{"Infos", rkObject}};
// The boolean follows the object, so it cannot be a leading scalar of the path; only RecordId is
// one, and the other two arguments travel in the body.
constexpr std::array ExportArgs{TRestArgument{"RecordId", rkInteger}, TRestArgument{"Comment", rkObject},
                                TRestArgument{"IncludeTopographies", rkBoolean}};

// Every rvGet row takes scalars or nothing, and every rvPost row has one object or value argument;
// a new row has to fit the same split. The size is fixed: a row too many does not compile, but a
// row too few would leave an element with an empty Name, which FindRestMethod("") would then
// match.
const std::array<TRestMethod, 40> Methods{{
    {1, "Version", rvGet, NoArgs, rkText, true},
    {2, "AdvisorType", rvGet, NoArgs, rkInteger, false},
    {3, "GetRecord", rvGet, RecordIDArg, rkObject, false},
    {4, "InsertOrUpdateRecord", rvPost, WearerRecordArg, rkObject, false},
    {5, "InsertOrUpdateUser", rvPost, UserArg, rkObject, false},
    {6, "DeleteUser", rvGet, UserIDArg, rkNone, false},
    {7, "GetUserData", rvGet, UserIDArg, rkObject, false},
    {8, "GetUsersList", rvGet, NoArgs, rkObject, false},
    {9, "ExistWearer", rvPost, InfosArg, rkObject, false},
    {10, "InsertOrUpdateWearer", rvPost, WearerArg, rkObject, false},
    {11, "DeleteWearer", rvGet, WearerIDArg, rkNone, false},
    {12, "GetWearerData", rvGet, WearerIDArg, rkObject, false},
    {13, "GetWearersList", rvGet, UserIdArg, rkObject, false},
    {14, "GetWearerRecords", rvGet, WearerIdArg, rkObject, false},
    {15, "GetWearerRecord", rvGet, RecordTrackArgs, rkObject, false},
    {16, "SetWearerRecord", rvPost, RecArg, rkObject, false},
    {17, "DeleteRecord", rvGet, RecordIdArg, rkObject, false},
    {18, "DeleteFollowUp", rvGet, RecordPositionArgs, rkObject, false},
    {19, "InsertOrUpdateTopography", rvPost, TopographyArg, rkObject, false},
    {20, "LoadTopography", rvGet, EyePositionArgs, rkObject, false},
    {21, "DeleteTopography", rvGet, EyePositionArgs, rkObject, false},
    {22, "GetRecordNotes", rvGet, RecordIdArg, rkObject, false},
    {23, "UpdateRecordNotes", rvPost, RecordNotesArgs, rkNone, false},
    {24, "GetOptionalVisibilities", rvGet, NoArgs, rkObject, false},
    {25, "IsLockedRecord", rvGet, RecordIdArg, rkObject, false},
    {26, "LockRecord", rvGet, RecordUserArgs, rkNone, false},
    {27, "UnLockRecord", rvGet, RecordIdArg, rkNone, false},
    {28, "IsLockedRecordsByUser", rvGet, WearerIDArg, rkBoolean, false},
    {29, "AdvisorExist", rvGet, IdArg, rkBoolean, false},
    {30, "WearerExist", rvGet, IdArg, rkBoolean, false},
    {31, "RecordExist", rvGet, IdArg, rkBoolean, false},
    {32, "FullRecordForExport", rvPost, ExportArgs, rkObject, false},
    {33, "AddFullImport", rvPost, FullImportArg, rkObject, false},
    {34, "WearersLike", rvPost, InfosArg, rkObject, false},
    {35, "UsersLike", rvPost, InfosArg, rkObject, false},
    {36, "ExportOrPrintInfos", rvGet, RecordIdArg, rkObject, false},
    {37, "UpdateRecordDates", rvPost, RecordDatesArgs, rkNone, false},
    // An array on success, an empty object on failure.
    {38, "TableStructure", rvGet, TablenameArg, rkValue, false},
    {39, "UsersFromAccountNumber", rvPost, AccountNumberArg, rkObject, false},
    {40, "WearersLikeList", rvPost, InfosArg, rkValue, false},
}};

// Folds only A to Z, whatever the locale, so "GETRECORD" equals "GetRecord" while bytes outside
// ASCII must be identical.
bool SameAsciiText(std::string_view a, std::string_view b) {
  // Equal lengths are what keep b[i] in range in the loop below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

// A result of 0 is ambiguous by itself: InfosArg gives 0 because its object comes first, NoArgs
// because it is empty. Compare with Arguments.size() to tell whether there is a JSON argument.
size_t TRestMethod::FirstJsonArgument() const {
  for (size_t i = 0; i < Arguments.size(); ++i)
    if (Arguments[i].Kind == rkObject || Arguments[i].Kind == rkValue) return i;
  return Arguments.size();
}

std::span<const TRestMethod> RestMethods() { return Methods; }

// Scans in table order and returns the first match, so two names differing only in case would hide
// the later row.
const TRestMethod* FindRestMethod(std::string_view name) {
  for (const auto& m : Methods)
    if (SameAsciiText(m.Name, name)) return &m;
  return nullptr;
}

const TRestMethod& RestMethod(std::string_view name) {
  if (const auto* m = FindRestMethod(name)) return *m;
  throw std::out_of_range("no REST method named " + std::string(name));
}

// The article is part of the text, ready to be put into a sentence; the final "?" is reached only
// by a value outside the enumeration.
std::string_view RestKindName(TRestKind kind) {
  switch (kind) {
    case rkNone: return "none";
    case rkInteger: return "an integer";
    case rkText: return "a text";
    case rkBoolean: return "a boolean";
    case rkObject: return "an object";
    case rkValue: return "a JSON value";
  }
  return "?";
}
