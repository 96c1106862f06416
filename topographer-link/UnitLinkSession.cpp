#include "UnitLinkSession.h"

#include "UnitCallEcc.h"
#include "UnitDialogs.h"
#include "UnitExceptions.h"
#include "UnitKeratron.h"
#include "UnitMedmont.h"

#include <algorithm>

namespace fs = std::filesystem;

TLinkSession::TLinkSession(std::vector<std::string> Arguments, std::string ProgramFolder, TAddLogLine AddLogLine)
    : FArguments(std::move(Arguments)), FProgramFolder(std::move(ProgramFolder)), FAddLogLine(std::move(AddLogLine)) {}

std::optional<fs::path> TLinkSession::MedmontFile() const {
  if (FArguments.empty()) return std::nullopt;
  const fs::path file(FArguments.front());
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  std::error_code ec;
  if (ext == ".mxf" && fs::is_regular_file(file, ec)) return file;
  return std::nullopt;
}

int TLinkSession::Kind() const { return MedmontFile() ? 2 : TopographKindFromFolder(FProgramFolder); }

bool TLinkSession::Activate() {
  bool sent = false;
  bool connected = false;
  try {
    ConnectToClient(true);
    connected = true;
    // That connection only tells whether the client listens: the client closes a connection that stays silent,
    // so one held while the export is read could be cut and its message lost though the write succeeded. The
    // message goes on a connection of its own once it is ready.
    FConnection.Disconnect();
    sent = Execute();
  } catch (const ESocketError&) {
    if (!connected) KeepKeratronExport(Kind() == 1 ? ListKeratronFolder() : std::vector<fs::path>{});
    ShowInformation(NotRunningText);
  } catch (const std::exception& e) {
    if (!connected) KeepKeratronExport(Kind() == 1 ? ListKeratronFolder() : std::vector<fs::path>{});
    ShowInformation(UnexpectedErrorText + std::string(e.what()));
  }
  // Only a transfer that went through is reported as finished.
  if (sent) AddLogLine(FinishedText);
  return sent;
}

void TLinkSession::KeepKeratronExport(const std::vector<fs::path>& Files) {
  // No client: the export is kept aside, so the exchange folder is empty for the next examination.
  if (Files.empty()) return;
  try {
    LogPair("keratron", "fichiers conserv\xC3\xA9s dans " + KeepFailedKeratronFiles(Files).string());
  } catch (const std::exception& e) {
    LogPair("keratron", e.what());
  }
}

bool TLinkSession::ExecuteKeratron() {
  AddLogLine("Import depuis keratron");
  std::vector<fs::path> files;
  std::string error;
  const int result = KeratronImport(StringXml, files, error);
  if (result != 1) {
    LogPair("keratron", error);
    KeepKeratronExport(files);
    ShowInformation(TTooMuchFilesException::Text);
    return false;
  }
  try {
    AddLogLine("Envoi \xC3\xA0 Tessalune");
    SendExchangeXml();
    AddLogLine("Fichier envoy\xC3\xA9");
  } catch (...) {
    KeepKeratronExport(files);
    throw;
  }
  // Sent: the export files have done their work.
  DeleteKeratronFiles(files);
  return true;
}

bool TLinkSession::Execute() {
  StringXml.clear();
  const std::optional<fs::path> medmontFile = MedmontFile();
  const int kind = medmontFile ? 2 : TopographKindFromFolder(FProgramFolder);
  int result = 0;
  switch (kind) {
    case 1: return ExecuteKeratron();
    case 2:
      AddLogLine("Import depuis medmont");
      try {
        result = MedmontImport(
            StringXml, [this](const std::string& A, const std::string& B) { LogPair(A, B); }, medmontFile,
            KeratometryFolderOwnOrParent(FProgramFolder));
      } catch (const std::exception& e) {
        ShowDialogMessage(e.what(), TMsgDlgType::mtError);
        result = 0;
      }
      break;
    default: AddLogLine("Mauvais param\xC3\xA8tre de ligne de comande"); break;
  }
  if (result != 1) return false;
  AddLogLine("Envoi \xC3\xA0 Tessalune");
  SendExchangeXml();
  AddLogLine("Fichier envoy\xC3\xA9");
  return true;
}

void TLinkSession::ConnectToClient(bool Log) {
  if (FConnection.Connected()) return;
  if (Log) AddLogLine("Connexion \xC3\xA0 Tessalune");
  const std::string host = GetLocalIPv4Address();
  if (host.empty()) throw std::runtime_error("Impossible de d\xC3\xA9terminer l'adresse IP du poste");
  if (Log) AddLogLine("Adresse IP du poste client : " + host);
  FConnection.Connect(host, TopographyPort(), TopographyConnectTimeoutMs);
  if (!FConnection.Connected()) throw std::runtime_error(StartTessaluneText);
}

void TLinkSession::SendExchangeXml() {
  std::size_t unmapped = 0;
  const std::string bytes = ExchangeXmlWireText(StringXml, &unmapped);
  if (unmapped > 0) AddLogLine(std::to_string(unmapped) + " caract\xC3\xA8res remplac\xC3\xA9s par ?");
  ConnectToClient(false);
  FConnection.Write(TopographyMessageFrame(bytes));
}
