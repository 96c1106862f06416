#pragma once
// "Import de dossier": a record exchange file (".tzr", see UnitExportRecord) or a topography received when no
// record is open becomes a record of this installation. The practitioner chooses whether the practitioner and the
// wearer are new or existing ones; the server stores the object through AddFullImport. TImportRecordFlow holds the
// rules without widgets; TFormImportRecord is the dialog over it.

#include <QDialog>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TClientModuleVusk;
namespace Ui {
class FormImportRecord;
}

enum class TImportType { itUnknown = 0, itTessaluneFile = 1, itTopograph = 2 };

// A record exchange file that cannot be read: no zlib stream, larger than the unpacking limit, no JSON object.
class ETzrFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The record object of a .tzr file's bytes (raw Windows-1252 characters and \u escapes both read); throws
// ETzrFileError. The unpacked text is capped (DecompressionLimit).
nlohmann::ordered_json ReadTzrBytes(std::string_view Bytes);
nlohmann::ordered_json ReadTzrFile(const std::filesystem::path& File);

// Whether a file of FileVersion may be imported by a program of OwnVersion: only the first two numbers count, and
// the own ones must not be older. A version whose first two parts are not both numbers is refused.
bool ImportVersionAccepted(const std::string& FileVersion, const std::string& OwnVersion);

// The maker's tool: writes the JSON text (UTF-8) of a .tzr file beside it, its extension replaced by "ext.txt"
// ("a..tzr" gives "a.ext.txt"); returns that path.
std::filesystem::path ExtractTzr(const std::filesystem::path& TzrFile);

// What the import asks of the server (TImportRestModule: ClientModuleVusk).
class IImportRest {
 public:
  using json = nlohmann::ordered_json;
  virtual ~IImportRest() = default;
  // Every practitioner of the server: full name and id.
  virtual std::vector<std::pair<std::string, std::int32_t>> Users() = 0;
  virtual std::vector<std::int32_t> UsersFromAccountNumber(const std::string& Account) = 0;
  virtual std::vector<std::int32_t> UsersLike(const std::string& Account, const std::string& Lastname,
                                              const std::string& Firstname, const std::string& Phone) = 0;
  // "wearers_list": objects with "wearer_id" and "advisor_id".
  virtual json WearersLike(const std::string& Firstname, const std::string& Lastname, const std::string& Birthdate) = 0;
  virtual json AddFullImport(const json& Record) = 0;
};

class TImportRestModule : public IImportRest {
 public:
  explicit TImportRestModule(TClientModuleVusk& Module) : FModule(Module) {}
  std::vector<std::pair<std::string, std::int32_t>> Users() override;
  std::vector<std::int32_t> UsersFromAccountNumber(const std::string& Account) override;
  std::vector<std::int32_t> UsersLike(const std::string& Account, const std::string& Lastname,
                                      const std::string& Firstname, const std::string& Phone) override;
  json WearersLike(const std::string& Firstname, const std::string& Lastname, const std::string& Birthdate) override;
  json AddFullImport(const json& Record) override;

 private:
  TClientModuleVusk& FModule;
};

// The three identifiers of a stored import.
struct TImportedRecord {
  std::int32_t UserId = 0;
  std::int32_t WearerId = 0;
  std::int32_t RecordId = 0;
};

// One item of the practitioner or wearer choice: its text and its tag (0: create one).
struct TImportItem {
  std::string Text;
  std::int32_t Id = 0;
};

class TImportRecordFlow {
 public:
  using json = nlohmann::ordered_json;
  // The import object of a new record around a topography: TopographId 0 reads the exchange-XML file, 1 the
  // examination the Tomey TMS-4 software shows; nothing when there is none.
  using TTopographyImport =
      std::function<std::optional<json>(std::int32_t TopographId, const std::string& Filename, std::int32_t AdvisorId)>;

  TImportRecordFlow(IImportRest& Rest, TImportType ImportType, std::int32_t AdvisorId, std::int32_t TopographId,
                    std::string Filename);

  // The maker's user mode (practitioners matched by account number first; a new wearer defaults to a new
  // practitioner).
  bool MakerMode = false;
  // The own program version for the version gate (GetProgramVersion by default).
  std::string OwnVersion;
  // The topography reader (TEyeValues by default: LdXMLFromText or the TMS-4 library, then AsImportJSON).
  TTopographyImport TopographyImport;

  // Reads the file or the topography, fills the texts and both choices and preselects them. Throws when the file
  // cannot be read (ETzrFileError) or the topography gives no import object.
  void Load();
  // The wearer choice changed: a new wearer (0 or -1) may go to any practitioner, an existing one keeps its own.
  void SelectWearer(int Index);
  void SelectUser(int Index);
  // Adds "target_user", "target_wearer" and "commentaire" and stores the object. False with the server's
  // message in Error when it answered "error" or lacked an identifier; nothing is stored then.
  bool Import(const std::string& Comment, TImportedRecord& Result, std::string& Error);

  // What the dialog shows.
  std::string RecordText, WearerText, AdvisorText, Comment;
  std::vector<TImportItem> Users, Wearers;
  int UserIndex = -1, WearerIndex = -1;
  bool UsersEnabled = true;
  // The version gate refused the file: RefusalText says why, the choices are hidden and import is off.
  bool VersionRefused = false;
  std::string RefusalText;
  // Per wearer item: the wearer's practitioner (0 for item 0) and the text of that practitioner's item.
  std::vector<std::int32_t> UsersID;
  std::vector<std::string> UsersLabel;
  json JsRec;
  json JsImportResult;

  TImportType ImportType() const { return FImportType; }

 private:
  int UserIndexOf(std::int32_t Id) const;
  int UserIndexOfText(const std::string& Text) const;

  IImportRest& FRest;
  TImportType FImportType;
  std::int32_t FAdvisorId;
  std::int32_t FTopographId;
  std::string FFilename;
  // The practitioner items the server matched: by account number (maker's mode, exactly one) and alike.
  int FAccountUser = -1, FLikeUser = -1;
};

class TFormImportRecord : public QDialog {
  Q_OBJECT
 public:
  // The flow is loaded already; the dialog shows it.
  explicit TFormImportRecord(TImportRecordFlow& Flow, QWidget* Parent = nullptr);
  ~TFormImportRecord() override;

  // The import dialog: True when the practitioner imported and the server stored the record, whose
  // practitioner, wearer and record ids are returned. Failures (unreadable file, server refusal) are shown with
  // the error dialog and give False.
  static bool Execute(TImportType ImportType, std::int32_t AdvisorId, std::int32_t& UserId, std::int32_t& WearerId,
                      std::int32_t& RecordId, std::int32_t TopographId, const std::string& Filename,
                      QWidget* Parent = nullptr);
  // The maker's conversion of a .tzr file to its JSON text (ExtractTzr); a failure is shown with the error
  // dialog.
  static void Extract(const std::string& Filename);

  QLineEdit* EditRecord = nullptr;
  QLineEdit* EditWearer = nullptr;
  QLineEdit* EditAdvisor = nullptr;
  QPlainTextEdit* MemoComment = nullptr;
  QLabel* LabelComboWearers = nullptr;
  QComboBox* ComboBoxWearers = nullptr;
  QLabel* LabelComboUsers = nullptr;
  QComboBox* ComboBoxUsers = nullptr;
  QFrame* Rectangle1 = nullptr;
  QFrame* Rectangle2 = nullptr;
  QPushButton* ButtonImport = nullptr;
  QPushButton* ButtonCancel = nullptr;
  QLabel* Text1 = nullptr;

 public slots:
  // Stores the record; the dialog closes with OK when the server answered (Result then tells), stays open on an
  // exception.
  void ButtonImportClick();

 public:
  // After an accepted dialog: whether the server stored the record, and its identifiers or its message.
  bool Stored = false;
  TImportedRecord Result;
  std::string Error;

 private:
  void ShowFlow();
  std::unique_ptr<Ui::FormImportRecord> FUi;
  TImportRecordFlow& FFlow;
  bool FShowing = false;
};
