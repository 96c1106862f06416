/*
 * Writes or deletes one link file in a folder given on the command line, and turns the outcome
 * into an exit status. RunQuillet checks the arguments first, then passes the folder to
 * InstallLink or RemoveLink and shows whatever they throw as an error dialog. InstallLink creates
 * the two folders the link refers to and has the complete text in memory before it opens the file.
 */
#include "UnitQuillet.h"

#include "UnitCommonTypes.Linux.h"
#include "UnitDialogs.h"

#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

bool DossierOK(const std::string& Path) {
  if (Path.empty()) return false;
  // Read as unsigned, the bytes of accented UTF-8 letters are above 127 and pass; as signed chars
  // they would be negative and fail the c < 32 test.
  for (unsigned char c : Path)
    if (c < 32 || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|') return false;
  // With an error code, an unreadable path gives false instead of an exception, which matters
  // because RunQuillet checks its arguments outside its try block.
  std::error_code ec;
  return fs::is_directory(Path, ec);
}

std::optional<std::string> CheckQuilletArguments(const std::vector<std::string>& Arguments) {
  // The count must be tested first, since the next checks index both arguments.
  if (Arguments.size() != 2) return "Le nombre de param\xC3\xA8tres est incorrect.";
  if (!DossierOK(Arguments[0])) return "Le premier param\xC3\xA8tre est incorrect (pas un nom de dossier).";
  if (Arguments[1] != "1" && Arguments[1] != "2")
    return "Le second param\xC3\xA8tre est incorrect (doit \xC3\xAAtre 1 ou 2).";
  return std::nullopt;
}

namespace {

std::string Escaped(const std::string& Text) {
  std::string out;
  for (char c : Text) {
    // Each source character is handled once, so the & of an inserted entity is not escaped again:
    // "A&B" becomes "A&amp;B".
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string LinkSettingsText(const std::string& Command, const std::string& ExportPath) {
  // The two null entries, at indexes 5 and 7, are filled in by the loop below; moving a line means
  // changing those indexes too, or a null pointer gets appended.
  const char* const lines[17] = {
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>",
      "<Link xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">",
      "\t<DDEApplication>Tessalune</DDEApplication>",
      "\t<DDETopic>Main</DDETopic>",
      "\t<DDEMessage>%f</DDEMessage>",
      nullptr,  // Command
      "\t<Arguments>%f</Arguments>",
      nullptr,  // ExportPath
      "\t<ExportName>TessaluneExport</ExportName>",
      "\t<Text>Export Tessalune</Text>",
      "\t<Tooltip>Extract patient name, flat K, and average curvature from E300 data</Tooltip>",
      "\t<IconFile />",
      "\t<ExportableItems>",
      "\t\t<ExportType>E300Exam</ExportType>",
      "\t</ExportableItems>",
      "\t<Flags />",
      "</Link>"};
  std::string text;
  for (int i = 0; i < 17; ++i) {
    if (i > 0) text += "\r\n";
    if (i == 5)
      text += "\t<Command>" + Escaped(Command) + "</Command>";
    else if (i == 7)
      text += "\t<ExportPath>" + Escaped(ExportPath) + "</ExportPath>";
    else
      text += lines[i];
  }
  return text;
}

fs::path InstallLink(const fs::path& LinksFolder, const fs::path& ProgramFolder) {
  // There are no short (8.3) names here: the long paths are written.
  const fs::path programs = ProgramFolder / "medmont";
  fs::create_directories(programs);
  const fs::path exportFolder = fs::path(GetDataFolder()) / "Medmont";
  fs::create_directories(exportFolder);
  const fs::path file = LinksFolder / LinkFileName;
  const std::string text = LinkSettingsText((programs / "Relayster").string(), exportFolder.string() + "/");
  // Binary mode keeps the CR LF pairs exactly as LinkSettingsText built them.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(text.data(), std::streamsize(text.size()));
  // Closing flushes the buffer, so the stream is tested only afterwards: a full disk may not show
  // before that.
  out.close();
  if (!out)
    throw std::runtime_error(
        "Impossible d'\xC3\xA9"
        "crire le fichier " +
        file.string());
  return file;
}

void RemoveLink(const fs::path& LinksFolder) {
  const fs::path file = LinksFolder / LinkFileName;
  std::error_code ec;
  if (fs::exists(file, ec) && !fs::remove(file, ec))
    throw std::runtime_error("Impossible de supprimer le fichier " + file.string() + " : " + ec.message());
}

int RunQuillet(const std::vector<std::string>& Arguments, const fs::path& ProgramFolder) {
  if (const auto refused = CheckQuilletArguments(Arguments)) {
    ShowInformation(*refused);
    return 1;
  }
  try {
    if (Arguments[1] == "1")
      InstallLink(Arguments[0], ProgramFolder);
    else
      RemoveLink(Arguments[0]);
  } catch (const std::exception& e) {
    ShowDialogMessage(e.what(), TMsgDlgType::mtError);
    return 1;
  }
  return 0;
}
