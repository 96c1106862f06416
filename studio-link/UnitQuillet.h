#pragma once
// Quillet: writes or removes the link entry that makes Medmont Studio export E300 examinations into the
// "Medmont" exchange folder and start Relayster of the "medmont" program folder on the exported file.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* LinkFileName = "Tessalune.linksettings";

// True when Path holds only valid path characters (no wildcards) and names an existing folder.
bool DossierOK(const std::string& Path);

// The message for arguments Quillet refuses (without the program name); nothing when they are accepted.
std::optional<std::string> CheckQuilletArguments(const std::vector<std::string>& Arguments);

// The link file's text: 17 lines, CR LF between them, tabs, no line break after the last.
std::string LinkSettingsText(const std::string& Command, const std::string& ExportPath);

// Argument "1": creates the program folder "medmont" beside Quillet and the data folder "Medmont" when missing
// and writes the link file, replacing an existing one. Raises std::runtime_error when it cannot be written.
std::filesystem::path InstallLink(const std::filesystem::path& LinksFolder, const std::filesystem::path& ProgramFolder);
// Argument "2": deletes the link file when it exists. Raises std::runtime_error when that fails.
void RemoveLink(const std::filesystem::path& LinksFolder);

// The whole run; the exit status (0 done, 1 refused or failed). Messages go to the dialogs.
int RunQuillet(const std::vector<std::string>& Arguments, const std::filesystem::path& ProgramFolder);
