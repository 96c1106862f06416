#pragma once
// One run of the link program without its window: connect to the client, read the export with the reader the
// program's folder (or an ".mxf" argument) chooses, send the exchange XML, log every step. The window is a thin
// shell over it; tests drive it directly.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "UnitTopographySender.h"

class TLinkSession {
 public:
  using TAddLogLine = std::function<void(const std::string& Line)>;

  // Arguments without the program name; ProgramFolder: the folder of the executable.
  TLinkSession(std::vector<std::string> Arguments, std::string ProgramFolder, TAddLogLine AddLogLine);

  // Two or more arguments: busy client reported, window left open after the transfer.
  bool ManualMode() const { return FArguments.size() >= 2; }

  // What the window does when shown: check that the client listens, Execute, report errors in dialogs. True when the
  // message was sent.
  bool Activate();
  // Chooses and runs the reader and sends its result; True when sent.
  bool Execute();
  // Connects to the client unless connected, and sends StringXml as one topography message.
  void SendExchangeXml();
  // What the window does when it closes.
  void Close() { FConnection.Disconnect(); }

  std::string StringXml;
  // The kind from the folder, or 2 with an existing ".mxf" first argument (set by Execute and Activate).
  int Kind() const;
  std::optional<std::filesystem::path> MedmontFile() const;

  void LogPair(const std::string& A, const std::string& B) { AddLogLine(A + " - " + B); }

 private:
  void AddLogLine(const std::string& Line) {
    if (FAddLogLine) FAddLogLine(Line);
  }
  bool ExecuteKeratron();
  void ConnectToClient(bool Log);
  void KeepKeratronExport(const std::vector<std::filesystem::path>& Files);

  std::vector<std::string> FArguments;
  std::string FProgramFolder;
  TAddLogLine FAddLogLine;
  TTopographyConnection FConnection;
};

// Fixed texts of the link program.
inline constexpr const char* BusyText = "Tessalune is busy, cannot transfer topography";
inline constexpr const char* FinishedText = "Import topographie termin\xC3\xA9!";
inline constexpr const char* NotRunningText =
    "Tessalune ne semble pas \xC3\xAAtre en cours d'ex\xC3\xA9"
    "cution";
inline constexpr const char* StartTessaluneText = "Veuillez d\xC3\xA9marrer Tessalune sur ce poste !";
inline constexpr const char* UnexpectedErrorText = "Erreur impr\xC3\xA9vue: ";
