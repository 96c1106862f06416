/*
 * Fetches one stored record from the server, packs it as an exchange file and lets it leave by one
 * of two ways. BuildRecord gets and checks the server's object, WriteFile packs it through
 * TzrFileBytes, and Send writes that same file to a private temporary place before handing it to
 * SendFile. The dialog adds the comment, the confirmation and the error display; both of its
 * buttons meet in OnClickConfirm. Failures travel as exceptions up to the button handler, except
 * an upload error, which comes back as a text.
 */
#include "UnitExportRecord.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <cctype>
#include <fstream>

#include "UnitCaptions.h"
#include "ServerRefusal.h"
#include "UnitClientModuleVusk.h"
#include "UnitCommonTypes.h"
#include "UnitCompress.h"
#include "UnitDialogs.h"
#include "UnitFileInfos.h"
#include "UnitFtp.h"
#include "UnitMainTexts.h"
#include "ui_UnitExportRecord.h"

using json = nlohmann::ordered_json;

std::string TzrFileBytes(const json& Record) {
  // ensure_ascii: every character beyond ASCII as a \u escape, so the text is already Windows-1252 as it stands.
  return ZCompressBytes(Record.dump(-1, ' ', true));
}

TExportRecordFlow::TExportRecordFlow(TClientModuleVusk& Module, std::int32_t RecordId)
    : Version(GetProgramVersion()), SendFile(SendRecordFile), FModule(Module), FRecordId(RecordId) {}

json TExportRecordFlow::BuildRecord(const std::string& Comment) const {
  json record = FModule.FullRecordForExport(FRecordId, Comment, true);
  // The shape is tested before the answer is searched for a server error, so that search and the
  // version member below both work on an object.
  if (!record.is_object()) throw EServerAnswerError(TranslateConstant("ExportAnswerNoObject"));
  RaiseOnServerError(record, "FullRecordForExport");
  // An ordered_json appends a new key, so the version follows the server's members; if the server
  // already sent one, its value is replaced where it stands.
  record["version"] = Version;
  return record;
}

std::string TExportRecordFlow::FileName(const json& Record) { return BuildExportFileName(Record, ".tzr"); }

std::string TExportRecordFlow::WithTzrExtension(const std::string& Path) {
  // Only the last extension counts, dot included: "lens.TZR" is compared as ".tzr" and returned
  // unchanged, while "lens.tzr.bak" becomes "lens.tzr.bak.tzr".
  std::string extension = std::filesystem::path(Path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".tzr" ? Path : Path + ".tzr";
}

void TExportRecordFlow::WriteFile(const std::filesystem::path& Target, const json& Record) {
  const std::string bytes = TzrFileBytes(Record);
  // An existing target is emptied and rewritten. The stream does not throw by default: when the
  // opening fails, the write does nothing and the one test below reports it.
  std::ofstream out(Target, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Buffered bytes may reach the disk only here, so the state is tested after the close; a full
  // disk could otherwise pass unnoticed.
  out.close();
  if (!out) throw std::runtime_error(FormatText(TranslateConstant("FileNotWritten"), {Target.string()}));
}

void TExportRecordFlow::SaveTo(const std::filesystem::path& Target, const std::string& Comment) const {
  WriteFile(Target, BuildRecord(Comment));
}

bool TExportRecordFlow::Send(const std::string& Comment, std::string& Error) const {
  // Success is read from this text at the end, so an error left by an earlier try has to go first.
  Error.clear();
  const json record = BuildRecord(Comment);
  const std::string remote = FileName(record);
  // The full health record with its topographies: private while it exists, gone once uploaded.
  struct TRemoveOnExit {
    std::filesystem::path Path;
    ~TRemoveOnExit() {
      // The error_code form does not throw: this destructor may run while another exception is on
      // its way, and a second one would end the program.
      std::error_code ec;
      std::filesystem::remove(Path, ec);
    }
  } temporary{CreatePrivateTempFile("record-export")};
  WriteFile(temporary.Path, record);
  // The guard above removes the file when this throws, as it does when the upload throws.
  if (!SendFile) throw std::logic_error(TranslateConstant("ErrorNoUpload"));
  SendFile(temporary.Path.string(), remote, Error);
  return Error.empty();
}

// ---------------------------------------------------------------------------------------------

TFormExportRecord::TFormExportRecord(TClientModuleVusk& Module, std::int32_t RecordId, QWidget* Parent)
    : QDialog(Parent), FUi(std::make_unique<Ui::FormExportRecord>()), FFlow(Module, RecordId) {
  FUi->setupUi(this);
  ApplyCaptionKeys(this);
  LabelTitle = FUi->LabelTitle;
  LabelComment = FUi->LabelComment;
  MemoComment = FUi->MemoComment;
  ButtonSend = FUi->ButtonSend;
  ButtonExport = FUi->ButtonExport;
  ButtonCancel = FUi->ButtonCancel;
  // The title stands out from the dialog's own font, whatever size the station gives it.
  QFont title = LabelTitle->font();
  title.setPointSizeF(title.pointSizeF() * 1.4);
  title.setBold(true);
  LabelTitle->setFont(title);

  AskSavePath = [this](const std::string& Proposed) {
    const QString start = QDir::home().filePath(QString::fromStdString(Proposed));
    QFileDialog dialog(this, TrKey("PeopleSave"), start, TrKey("ExportFileFilter") + QStringLiteral(" (*.tzr)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without extension still ends in .tzr, and the overwrite question is asked for that name.
    dialog.setDefaultSuffix(QStringLiteral("tzr"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
    return dialog.selectedFiles().constFirst().toStdString();
  };
  // A failure of one step is shown and the dialog stays for another try.
  for (auto [button, send] : {std::pair{ButtonSend, true}, std::pair{ButtonExport, false}})
    connect(button, &QPushButton::clicked, this, [this, send = send] {
      try {
        OnClickConfirm(send);
      } catch (const std::exception& e) {
        ShowError("", &e);
      }
    });
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFormExportRecord::~TFormExportRecord() = default;

void TFormExportRecord::OnClickConfirm(bool Send) {
  if (Send && !Confirm(TranslateConstant("ExportToOstrevaneMsg"))) return;
  const std::string comment = MemoComment->toPlainText().toStdString();
  if (Send) {
    std::string error;
    struct TWaitCursor {
      TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
      ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    };
    bool sent = false;
    {
      // The inner scope gives the cursor back before a message box opens, and also when Send
      // throws.
      TWaitCursor wait;
      sent = FFlow.Send(comment, error);
    }
    if (sent)
      ShowInformation(TranslateConstant("SuccessfulSend"));
    else
      ShowError(error);
  } else {
    // Built before the path is asked, because the proposed name is made from the record; the same
    // object is then written, so the server is asked once.
    const json record = FFlow.BuildRecord(comment);
    const std::string target = AskSavePath ? AskSavePath(TExportRecordFlow::FileName(record)) : std::string();
    if (target.empty()) return;
    TExportRecordFlow::WriteFile(TExportRecordFlow::WithTzrExtension(target), record);
  }
  // An exception from a step above skips this, which keeps the dialog open.
  accept();
}

void TFormExportRecord::Execute(const std::string& /*WearerName*/, std::int32_t RecordId, QWidget* Parent) {
  try {
    TFormExportRecord form(*ClientModuleVusk, RecordId, Parent);
    form.exec();
  } catch (const std::exception& e) {
    ShowError("", &e);
  }
}
