#pragma once
// What the import-source dialog does besides showing widgets: the choices a station offers and the one preticked,
// the readiness check of the Tomey TMS-4 software, and the run of the chosen import (a record exchange file, the
// examination shown by the TMS-4 software, or a Medmont export handed to the link program).
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "UnitMainController.h"  // TMainImportKind, TImportResult, IRecordImport
#include "UnitTopographs.h"

enum TSourceImport : std::int32_t {
  siUnknown = 0,
  siTessalune = 1,
  siTMS4 = 2,
  siMedmontFile = 3,
  siMedmontAuto = 4,
  siKeratronFile = 5,
  siKeratronAuto = 6
};

// Where the Tomey software is installed, and the name its process runs under. The path has no counterpart on
// this platform, so there the check always finds the software missing.
inline constexpr const char* TomeyProgramPath = "C:\\Tms\\TmsSW.exe";
inline constexpr const char* TomeyProcessName = "TmsSW.exe";

// The file dialogs' filters, "Name|*.ext", the name in the interface language.
std::string TessaluneFileFilter();
std::string MedmontFileFilter();

// The layouts of the dialog, in their order, and the topographer each stands for.
struct TImportLayoutInfo {
  const char* Name;
  // The translation key of the layout's title.
  const char* LabelKey;
  // The topographer that must be in the station's list; -1: always shown.
  std::int32_t Topographer;
};
inline constexpr std::array<TImportLayoutInfo, 4> ImportLayouts{{
    {"LayoutTZR", "LayoutTZR", -1},
    {"LayoutTomey", "LayoutTomey", toTms4},
    {"LayoutMedmont", "LayoutMedmont", toMedmont},
    {"LayoutKeratron", "LayoutKeratron", toKeratron},
}};

// The radio buttons, in the order they are searched for the ticked one.
enum class TImportChoice { TZR, TMS4, MedmontDirect, MedmontIndirect, KeratronDirect, KeratronIndirect };

struct TImportChoiceInfo {
  TImportChoice Choice;
  // Index in ImportLayouts.
  int Layout;
  const char* Name;
  // The translation key of the button's caption.
  const char* TextKey;
  // The answer of the dialog when this button is ticked. The Keratron buttons answer siUnknown: their readers
  // run in the link program, started by Keratron Scout, and there is nothing to import from here.
  TSourceImport Tag;
  // Hidden even when its layout is shown.
  bool AlwaysHidden;
};
inline constexpr std::array<TImportChoiceInfo, 6> ImportChoices{{
    {TImportChoice::TZR, 0, "RadioButtonTZR", "RadioButtonTZR", siTessalune, false},
    {TImportChoice::TMS4, 1, "RadioButtonTMS4", "RadioButtonTMS4", siTMS4, false},
    {TImportChoice::MedmontDirect, 2, "RadioButtonMedmontDirect", "ImportChooseFile", siMedmontFile, false},
    {TImportChoice::MedmontIndirect, 2, "RadioButtonMedmontIndirect", "ImportIndirect", siMedmontAuto, true},
    {TImportChoice::KeratronDirect, 3, "RadioButtonKeratronDirect", "ImportChooseFile", siUnknown, false},
    {TImportChoice::KeratronIndirect, 3, "RadioButtonKeratronIndirect", "ImportIndirect", siUnknown, false},
}};

const TImportChoiceInfo& ImportChoiceInfo(TImportChoice Choice);

// Starts a program with an argument vector without waiting; False when it did not start.
using TProgramStarter = std::function<bool(const std::string& Program, const std::vector<std::string>& Arguments)>;

// The parts of the station the imports use. An empty member stands for the real one.
struct TImportPlatform {
  std::string TomeyProgram = TomeyProgramPath;
  // Whether a process of that executable name runs (default: IsProcessRunningMoreThan(Name, 0)).
  std::function<bool(const std::string& ProcessName)> IsRunning;
  // Default: TFileLauncher::Open.
  TProgramStarter Open;
  // Whether the TMS-4 software shows an examination that can be read (default: TEyeValues::Usable).
  std::function<bool()> ExamUsable;
  // The folder of the running program, whose subfolder "medmont" holds the Medmont link program (default: the
  // folder of this executable).
  std::filesystem::path ProgramFolder;
};

// Makes sure a topographer can be read from here before an import. For the Tomey TMS-4 (1): the software is
// installed, running (else it is started and the practitioner asked to select an examination and import again)
// and shows a readable examination; each failure is told with an information message and gives False, after
// which the caller drops its action without a further message. Any other topographer: True at once.
bool CheckTopographerReady(std::int32_t TopographerId, const TImportPlatform& Platform = {});

// The choices of the dialog for a station's topographer list and the practitioner's preferred topographer.
class TMultiImportFlow {
 public:
  // Throws std::invalid_argument naming an entry of the list that is no integer.
  TMultiImportFlow(const std::vector<std::string>& TopographList, std::int32_t PreferredTopograph,
                   TImportPlatform Platform = {});

  std::vector<std::int32_t> Topographs;
  bool LayoutShown(int Layout) const;
  bool ChoiceShown(TImportChoice Choice) const;
  // The ticked button (at most one); none at first unless the preferred topographer is shown.
  std::optional<TImportChoice> Ticked;
  // The import button is usable once a button is ticked.
  bool ImportEnabled() const { return Ticked.has_value(); }
  void Tick(TImportChoice Choice) { Ticked = Choice; }
  // The import button: Answer := the tag of the ticked button. True when the dialog closes; False when it stays
  // open (nothing ticked, or the Tomey software is not ready, which its check has told).
  bool Import();
  TSourceImport Answer = siUnknown;

 private:
  TImportPlatform FPlatform;
};

// The whole import from the main window when no record is open, over its dialogs.
class TMultiImport {
 public:
  // The source dialog: the answer, siUnknown when cancelled.
  std::function<TSourceImport()> SourceImport;
  // The open dialog with a filter such as TessaluneFileFilter, starting at the path chosen last; nothing when
  // cancelled.
  std::function<std::optional<std::string>(const std::string& Filter, const std::string& LastPath)> ChooseFile;
  // The record import dialog (none: nothing is imported).
  IRecordImport* ImportRecord = nullptr;
  TImportPlatform Platform;

  // The record import for a source: the exchange file chosen last, or the TMS-4 examination; nothing for any
  // other source.
  std::optional<TImportResult> ImportFile(TSourceImport Source, std::int32_t UserId);
  // Asks the source and runs its import: the record to open, or nothing. A Medmont export is handed to the link
  // program, which sends the topography later over the topography channel: nothing to open now.
  std::optional<TImportResult> InteractiveImport(std::int32_t UserId);

  // The file chosen last (kept until the next choice or the end of the program).
  static const std::string& LastPath();
};
