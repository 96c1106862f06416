#pragma once
// The server's data module: the database "Tessalune.db" (schema scripts, migrations, sweep), the lens-catalogue
// database "TessaluneReferentiel.db", and the helpers every server method uses to read JSON and write answers.
#include <array>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "UnitSQLite.h"

inline constexpr int LastSchemaScript = 20;
inline constexpr std::string_view DatabaseFileName = "Tessalune.db";
inline constexpr std::string_view ReferentielFileName = "TessaluneReferentiel.db";

struct TSchemaScript {
  int Number;
  std::string_view Name;
  std::string_view Text;
};

// The scripts 0 to 20, in order.
[[nodiscard]] std::span<const TSchemaScript> SchemaScripts();

// A schema script failed with an error other than "already there"; the transaction was rolled back.
class ESchemaScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs the statements of one script in turn (a prepare loop over its text). A statement whose failure only
// means "already there" (duplicate column, table or index exists) is skipped and its message added to skipped.
void RunSchemaScript(TSQLiteDatabase& db, const TSchemaScript& script, std::vector<std::string>* skipped = nullptr);

// Runs the scripts first..last in one transaction with foreign keys off, so that a failing script leaves the
// file as it was. Throws ESchemaScriptError naming the script, the statement and SQLite's message.
void RunSchemaScripts(TSQLiteDatabase& db, int first, int last, std::vector<std::string>* skipped = nullptr);

// One old material name of script 20 and its codes; the record import maps names with the same table.
struct TMaterialCode {
  std::string_view OldName;
  std::string_view Material;
  std::string_view Colour;  // "" for a material without colour
};
[[nodiscard]] std::span<const TMaterialCode> MaterialCodes();
// The codes of an old name, compared without case (ASCII and the accented letters the names use).
[[nodiscard]] const TMaterialCode* FindMaterialCode(std::string_view oldName);

// Rows of the lens-catalogue database, taken from the catalogue data compiled into the program.
struct TReferentielLens {
  int LensId;
  std::string Name;
  int LensTypeId;
  int Ordinal;
};
struct TReferentielMaterial {
  int MaterialId;
  std::string Name;
  std::string Type;  // "r" rigid, "s" soft
};
struct TReferentielMaterialLens {
  int MaterialId;
  int LensId;
  bool Ostrevane;
  bool LeftEye;
  bool RightEye;
  int Ordinal;
  std::string Designation;
};
inline constexpr std::array<std::string_view, 17> VisibilityFlagNames{
    "r1",    "r2", "r3",        "rp1",        "rp2", "rp3", "Diameter1", "Diameter2", "Diameter3",
    "Prism", "Tc", "Diametero", "Diameterao", "HVI", "HVP", "FpvVL",     "SlabOff"};
struct TReferentielVisibility {
  int LensId;
  std::array<bool, 17> Flags;  // in the order of VisibilityFlagNames
};
struct TReferentielData {
  std::vector<TReferentielLens> Lenses;
  std::vector<TReferentielMaterial> Materials;
  std::vector<TReferentielMaterialLens> MaterialsLens;
  std::vector<TReferentielVisibility> Visibilities;
};

// Writes the lens-catalogue database at path, replacing the file in one step (a temporary file renamed over it).
void WriteReferentielDatabase(const std::string& path, const TReferentielData& data);

enum TInitializeStatus { isOpened, isNewerVersion, isFailed };
struct TInitializeResult {
  TInitializeStatus Status = isFailed;
  std::string Message;                // the failure, for isFailed
  std::vector<std::string> Warnings;  // reported, start-up goes on (catalogue file that does not open)
  std::vector<std::string> Skipped;   // script statements skipped because their object was already there
  std::vector<int> ScriptsRun;
};

class TDModData {
 public:
  TDModData(std::string dataFolder, TReferentielData referentiel);
  TDModData(const TDModData&) = delete;
  TDModData& operator=(const TDModData&) = delete;
  // Sweeps the database when it was opened and brought up to date.
  ~TDModData();

  // Opens or creates the database, brings it up to date, writes and opens the catalogue database. Never throws.
  TInitializeResult InitializeDatasource();
  // Sweeps (VACUUM) the database file; the main connection is connected again only when it was.
  void DefragData();
  // Closes both connections (shut-down).
  void CloseConnections();
  // Around the backup program: the main connection only.
  void DisconnectMain();
  void ConnectMain();

  // Held for the whole of each server method, and by the backup while the connection is closed.
  [[nodiscard]] std::mutex& Lock() { return FLock; }

  [[nodiscard]] TSQLiteDatabase& FDConnection1() { return FMain; }
  [[nodiscard]] TSQLiteDatabase& FDConnReferentiel() { return FReferentiel; }
  [[nodiscard]] const std::string& DatabaseFile() const { return FDatabaseFile; }
  [[nodiscard]] std::string ReferentielFile() const;

  // A statement on the main connection (or on the one given), the text trimmed; prepared once per connection
  // and reused by the next call with the same text.
  [[nodiscard]] TSQLiteStatement GetQuery(std::string_view sql, TSQLiteDatabase* connection = nullptr);

  // The key the last insert into that table generated.
  [[nodiscard]] int64_t LastInsertId(std::string_view table);
  // Whether a row has that id: kind 0 advisors, 1 wearers, 2 records.
  [[nodiscard]] bool CountById(int64_t id, int kind);
  [[nodiscard]] int LastUpdateNumber();

  // The server methods on the database (ServerMethods*.cpp), each called under Lock(). Those said to catch
  // answer an "error" member; the others throw, and the REST layer answers with an HTTP error.
  // Practitioners and wearers.
  [[nodiscard]] nlohmann::ordered_json GetOptionalVisibilities();
  [[nodiscard]] nlohmann::ordered_json TableStructure(const std::string& Tablename);            // {} on failure
  [[nodiscard]] nlohmann::ordered_json InsertOrUpdateUser(const nlohmann::ordered_json& User);  // catches
  void DeleteUser(int64_t UserID);
  [[nodiscard]] nlohmann::ordered_json UserData(int64_t UserID);
  [[nodiscard]] nlohmann::ordered_json GetListUsers();
  [[nodiscard]] nlohmann::ordered_json UsersLike(const nlohmann::ordered_json& Infos);
  [[nodiscard]] nlohmann::ordered_json UsersFromAccountNumber(const nlohmann::ordered_json& AccountNumber);
  [[nodiscard]] nlohmann::ordered_json ExistWearer(const nlohmann::ordered_json& Infos);            // catches
  [[nodiscard]] nlohmann::ordered_json InsertOrUpdateWearer(const nlohmann::ordered_json& Wearer);  // catches
  void DeleteWearer(int64_t WearerID);
  [[nodiscard]] nlohmann::ordered_json WearerData(int64_t WearerID);
  // The JSON text of the list (its value as written in the answer), written straight from the rows. The text of
  // each practitioner (0: all) is kept and answered again until a row of the practitioners or the wearers
  // changes, on this connection or on any other one.
  [[nodiscard]] std::string GetWearersList(int64_t UserId);  // catches
  // A stored birth date as the wearers list shows it: an ISO date as day/month/year, any other text as stored.
  [[nodiscard]] std::string ShownBirthDate(const std::string& Stored);
  [[nodiscard]] nlohmann::ordered_json WearersLike(const nlohmann::ordered_json& Infos);
  [[nodiscard]] nlohmann::ordered_json WearersLikeList(const nlohmann::ordered_json& Infos);
  // Records and eyes.
  [[nodiscard]] nlohmann::ordered_json GetWearerRecordProc(int64_t RecordId, int64_t Track);
  [[nodiscard]] nlohmann::ordered_json GetWearerRecords(int64_t WearerId);
  [[nodiscard]] nlohmann::ordered_json GetWearerRecord(int64_t RecordId, int64_t Track);
  [[nodiscard]] nlohmann::ordered_json SetWearerRecord(const nlohmann::ordered_json& Rec);  // catches
  [[nodiscard]] nlohmann::ordered_json DeleteRecord(int64_t RecordId);                      // catches
  [[nodiscard]] nlohmann::ordered_json DeleteFollowUp(int64_t RecordId, int64_t Position);  // catches
  [[nodiscard]] nlohmann::ordered_json GetRecordNotes(int64_t RecordId);
  void UpdateRecordNotes(int64_t RecordId, const nlohmann::ordered_json& RecordNotes);
  [[nodiscard]] nlohmann::ordered_json ExportOrPrintInfos(int64_t RecordId);  // catches
  void UpdateRecordDates(int64_t RecordId, const nlohmann::ordered_json& Infos);
  [[nodiscard]] nlohmann::ordered_json GetRecord(int64_t RecordID);                              // older layout
  [[nodiscard]] nlohmann::ordered_json InsertOrUpdateRecord(const nlohmann::ordered_json& Rec);  // older layout
  // Topographies and record locks.
  [[nodiscard]] nlohmann::ordered_json InsertOrUpdateTopography(const nlohmann::ordered_json& Topography);
  [[nodiscard]] nlohmann::ordered_json LoadTopography(int64_t EyeId, int64_t Position);
  [[nodiscard]] nlohmann::ordered_json DeleteTopography(int64_t EyeId, int64_t Position);  // catches
  // Each station that opens a record keeps a lock row of its own (Station: TServerMethodsVusk::Station); the
  // record is locked while any row remains, and IsLockedRecord names the first holder and its station.
  [[nodiscard]] nlohmann::ordered_json IsLockedRecord(int64_t RecordId);
  void LockRecord(int64_t RecordId, int64_t UserId, const std::string& Station = {});
  // Removes the rows of that station only (and rows written before stations were kept, which name none).
  void UnLockRecord(int64_t RecordId, const std::string& Station = {});
  [[nodiscard]] bool IsLockedRecordsByUser(int64_t WearerID);
  // Full record export and import.
  [[nodiscard]] nlohmann::ordered_json FullRecordForExport(int64_t RecordId, const std::string& Comment,
                                                           bool IncludeTopographies);
  [[nodiscard]] nlohmann::ordered_json AddFullImport(const nlohmann::ordered_json& WearerRecord);  // catches

 private:
  void OpenMain(bool create);
  [[nodiscard]] std::string WriteWearersList(int64_t UserId);
  // The main connection's row hook: a row of the practitioners or the wearers changed.
  static void RowChanged(void* Data, int Operation, const char* Database, const char* Table, long long RowId);
  std::string FDataFolder;
  std::string FDatabaseFile;
  TReferentielData FReferentielData;
  TSQLiteDatabase FMain;
  TSQLiteDatabase FReferentiel;
  std::mutex FLock;
  bool FReady = false;
  // The size of the last wearers list, reserved up front by the next one so that its answer grows at most once.
  size_t FWearersListBytes = 0;
  // The wearers lists kept, by practitioner, and the file's data version they were written at (another
  // connection's commit moves it).
  std::unordered_map<int64_t, std::string> FWearersLists;
  int64_t FWearersListsVersion = -1;
};

// The indexes the server methods search by (records of a wearer, eyes of a record, lens values of an eye...); they
// change no table, and an older program ignores them. Created when missing, at every opening.
void CreateMethodIndexes(TSQLiteDatabase& db);
// The station column of the lock rows, added when missing at every opening: a nullable column that an older
// program neither reads nor needs, so the schema number stays.
void AddLockStations(TSQLiteDatabase& db);

// Every column of the statement's current row into object, in column order, typed by the declared column type:
// NULL as null, text columns as strings, integer columns as integers, booleans as true/false (also when an older
// version stored 'True'/'False'), real columns as numbers.
void WriteDatasetRow(const TSQLiteStatement& query, nlohmann::ordered_json& object);

// JSON member readers of the methods that store JSON input. A missing member, or one that does not convert,
// throws the JSON library's error naming it.
// A JSON integer within int64 (no float, text, boolean or 2^63); a number as a double. Throw naming the member.
[[nodiscard]] int64_t JSONStrictInteger(const nlohmann::ordered_json& v, std::string_view name);
[[nodiscard]] double JSONStrictReal(const nlohmann::ordered_json& v, std::string_view name);
[[nodiscard]] int64_t JSONRequiredInteger(const nlohmann::ordered_json& object, std::string_view name);
[[nodiscard]] float JSONRequiredFloat(const nlohmann::ordered_json& object, std::string_view name);
[[nodiscard]] bool JSONRequiredBoolean(const nlohmann::ordered_json& object, std::string_view name);
[[nodiscard]] std::string JSONRequiredText(const nlohmann::ordered_json& object, std::string_view name);  // null: ""
[[nodiscard]] const nlohmann::ordered_json& JSONRequiredObject(const nlohmann::ordered_json& object,
                                                               std::string_view name);
[[nodiscard]] const nlohmann::ordered_json& JSONRequiredArray(const nlohmann::ordered_json& object,
                                                              std::string_view name);
// SQL NULL when the member is null, else its value (a 32-bit float, an integer, a text).
[[nodiscard]] TSQLValue JSONFloatToVariant(const nlohmann::ordered_json& object, std::string_view name);
[[nodiscard]] TSQLValue JSONIntegerToVariant(const nlohmann::ordered_json& object, std::string_view name);
// An integer column whose values are stored as reals and read back as such (12.0): an integral real is taken.
[[nodiscard]] TSQLValue JSONIntegralToVariant(const nlohmann::ordered_json& object, std::string_view name);
[[nodiscard]] TSQLValue JSONStringToVariant(const nlohmann::ordered_json& object, std::string_view name);
// The member's text, or "" when it is missing or null.
[[nodiscard]] std::string JSONOptionalText(const nlohmann::ordered_json& object, std::string_view name);
