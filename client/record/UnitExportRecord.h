#pragma once
// "Exporter le dossier": a record leaves the practice as a record exchange file (".tzr"), saved where the
// practitioner chooses or sent to the maker's record folder by FTP. TExportRecordFlow holds the steps without
// widgets; TFormExportRecord is the dialog over it.
//
// A .tzr file is the full record object of the server with a "version" member appended, written as JSON text in
// Windows-1252 and packed as one raw zlib stream (level 9), nothing else. Every character beyond ASCII travels as
// a \u escape, so no name is lost to the code page; readers take raw Windows-1252 characters as well.

#include <QDialog>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TClientModuleVusk;

// The bytes of a .tzr file holding Record.
std::string TzrFileBytes(const nlohmann::ordered_json& Record);

// The export without widgets: the record object of the server and the two ways out.
class TExportRecordFlow {
 public:
  // Sends the local file to the maker as RemoteName; Error empty on success (SendRecordFile by default).
  using TSendFile =
      std::function<void(const std::string& LocalFile, const std::string& RemoteName, std::string& Error)>;

  TExportRecordFlow(TClientModuleVusk& Module, std::int32_t RecordId);

  // The server's full record with the comment and the topographies, then "version".
  nlohmann::ordered_json BuildRecord(const std::string& Comment) const;
  // The proposed file name of that object (it ends in "..tzr", the name other installations expect).
  static std::string FileName(const nlohmann::ordered_json& Record);
  // The path as it stands when it ends in ".tzr" (in any case), else with ".tzr" added: the import lists only those.
  static std::string WithTzrExtension(const std::string& Path);
  // Writes the .tzr file of the record to Target; a file that cannot be written throws std::runtime_error.
  static void WriteFile(const std::filesystem::path& Target, const nlohmann::ordered_json& Record);
  // Saves the record with that comment to Target.
  void SaveTo(const std::filesystem::path& Target, const std::string& Comment) const;
  // Sends the record with that comment to the maker through a private temporary file (mode 0600) that is
  // deleted after the upload, whatever its outcome. False with the error text when the upload failed.
  bool Send(const std::string& Comment, std::string& Error) const;

  // The program version written into the file (GetProgramVersion by default).
  std::string Version;
  TSendFile SendFile;

 private:
  TClientModuleVusk& FModule;
  std::int32_t FRecordId;
};

namespace Ui {
class FormExportRecord;
}

class TFormExportRecord : public QDialog {
  Q_OBJECT
 public:
  TFormExportRecord(TClientModuleVusk& Module, std::int32_t RecordId, QWidget* Parent = nullptr);
  ~TFormExportRecord() override;

  // The export dialog for the record, modal; every failure is shown with the error dialog. WearerName is not
  // shown (the file name comes from the server's record).
  static void Execute(const std::string& WearerName, std::int32_t RecordId, QWidget* Parent = nullptr);

  TExportRecordFlow& Flow() { return FFlow; }
  // Asks where to save (the proposed name given); an empty answer cancels. A save dialog by default.
  std::function<std::string(const std::string& ProposedName)> AskSavePath;

  QLabel* LabelTitle = nullptr;
  QLabel* LabelComment = nullptr;
  QPlainTextEdit* MemoComment = nullptr;
  QPushButton* ButtonSend = nullptr;
  QPushButton* ButtonExport = nullptr;
  QPushButton* ButtonCancel = nullptr;

 public slots:
  // Both buttons: Send (True) to the maker after a confirmation, or save to a chosen file. The dialog stays
  // open when the practitioner answers No or cancels the save dialog, and closes otherwise (a failed upload is
  // shown first).
  void OnClickConfirm(bool Send);

 private:
  std::unique_ptr<Ui::FormExportRecord> FUi;
  TExportRecordFlow FFlow;
};
