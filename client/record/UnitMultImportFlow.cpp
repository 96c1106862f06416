/*
 * Decides what the import dialog offers and carries out the chosen import without touching
 * widgets. TMultiImportFlow turns the station's topographer list into visible choices, a preticked
 * one and an answer; TMultiImport takes such an answer through file choice or readiness check to
 * the record import or the link program. Both use CheckTopographerReady for the Tomey source, and
 * the small helpers above it pick a TImportPlatform member when one is set and the real station
 * otherwise. The last chosen path is shared by the whole process.
 */
#include "UnitMultImportFlow.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <system_error>

#include "PlatformExtensions.h"
#include "UnitCommonTypes.h"
#include "UnitDialogs.h"
#include "UnitEyeValues.h"
#include "UnitFileLauncher.h"
#include "UnitMainTexts.h"

namespace fs = std::filesystem;

namespace {

// The chosen file lives until the next choice or the end of the program.
std::string ChosenPath;

// The whole text must be the number: "12" gives 12, while "12a", " 12", an empty entry or a value
// beyond 32 bits throws.
std::int32_t TopographOf(const std::string& Entry) {
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(Entry.data(), Entry.data() + Entry.size(), value);
  if (Entry.empty() || error != std::errc() || end != Entry.data() + Entry.size())
    throw std::invalid_argument(FormatText(TranslateConstant("InvalidInteger"), {Entry}));
  return value;
}

bool IsRunning(const TImportPlatform& Platform, const std::string& Name) {
  return Platform.IsRunning ? Platform.IsRunning(Name) : IsProcessRunningMoreThan(Name, 0);
}

bool Open(const TImportPlatform& Platform, const std::string& Program, const std::vector<std::string>& Arguments) {
  return Platform.Open ? Platform.Open(Program, Arguments) : TFileLauncher::Open(Program, Arguments);
}

bool ExamUsable(const TImportPlatform& Platform) {
  if (Platform.ExamUsable) return Platform.ExamUsable();
  TEyeValues values;
  return values.Usable();
}

fs::path ProgramFolder(const TImportPlatform& Platform) {
  if (!Platform.ProgramFolder.empty()) return Platform.ProgramFolder;
  // The error code keeps a failed link read from throwing; the current folder then stands in.
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path(".") : exe.parent_path();
}

}  // namespace

const TImportChoiceInfo& ImportChoiceInfo(TImportChoice Choice) {
  for (const auto& info : ImportChoices)
    if (info.Choice == Choice) return info;
  throw std::logic_error(TranslateConstant("ErrorUnknownImportType"));
}

// The checks run from installed to running to readable, so the practitioner is told of the first
// step that is missing.
bool CheckTopographerReady(std::int32_t TopographerId, const TImportPlatform& Platform) {
  if (TopographerId != toTms4) return true;
  std::error_code ec;
  if (!fs::is_regular_file(Platform.TomeyProgram, ec)) {
    ShowInformation(TranslateConstant("InstallTomeyMsg"));
    return false;
  }
  if (!IsRunning(Platform, TomeyProcessName)) {
    // The practitioner selects an examination in the software once it is up, and imports again.
    if (Open(Platform, Platform.TomeyProgram, {})) ShowInformation(TranslateConstant("LaunchTomeyMsg"));
    // False even after a successful start, since no examination has been selected yet.
    return false;
  }
  if (!ExamUsable(Platform)) {
    ShowInformation(TranslateConstant("NoExamOrRecord"));
    return false;
  }
  return true;
}

TMultiImportFlow::TMultiImportFlow(const std::vector<std::string>& TopographList, std::int32_t PreferredTopograph,
                                   TImportPlatform Platform)
    : FPlatform(std::move(Platform)) {
  // An invalid entry throws here, so no flow exists with a partly read list.
  for (const std::string& entry : TopographList) Topographs.push_back(TopographOf(entry));
  // The first of Tomey, Medmont, Keratron that is shown and preferred.
  for (const TImportChoice choice :
       {TImportChoice::TMS4, TImportChoice::MedmontDirect, TImportChoice::KeratronDirect}) {
    const auto& layout = ImportLayouts[static_cast<std::size_t>(ImportChoiceInfo(choice).Layout)];
    // A preferred topographer missing from the station's list preticks nothing, because its layout
    // is not shown.
    if (ChoiceShown(choice) && layout.Topographer == PreferredTopograph) {
      Ticked = choice;
      break;
    }
  }
}

bool TMultiImportFlow::LayoutShown(int Layout) const {
  if (Layout < 0 || Layout >= static_cast<int>(ImportLayouts.size())) return false;
  const std::int32_t topograph = ImportLayouts[static_cast<std::size_t>(Layout)].Topographer;
  // A negative topographer marks a layout that needs no device, so it shows even for an empty
  // list.
  return topograph < 0 || std::find(Topographs.begin(), Topographs.end(), topograph) != Topographs.end();
}

bool TMultiImportFlow::ChoiceShown(TImportChoice Choice) const {
  const auto& info = ImportChoiceInfo(Choice);
  return !info.AlwaysHidden && LayoutShown(info.Layout);
}

bool TMultiImportFlow::Import() {
  if (!Ticked) return false;
  // Set before the readiness check, so Answer counts only once Import has returned True. A
  // Keratron button still closes the dialog, with siUnknown as its answer.
  Answer = ImportChoiceInfo(*Ticked).Tag;
  if (Answer == siTMS4 && !CheckTopographerReady(toTms4, FPlatform)) return false;
  return true;
}

const std::string& TMultiImport::LastPath() { return ChosenPath; }

std::optional<TImportResult> TMultiImport::ImportFile(TSourceImport Source, std::int32_t UserId) {
  if (!ImportRecord) return std::nullopt;
  switch (Source) {
    case siTessalune: return ImportRecord->ImportRecord(TMainImportKind::itTessaluneFile, UserId, ChosenPath, 0);
    // The examination comes from the running software, so the path stays empty and the topographer
    // is passed instead; the exchange file does the reverse.
    case siTMS4: return ImportRecord->ImportRecord(TMainImportKind::itTopograph, UserId, std::string(), toTms4);
    default: return std::nullopt;
  }
}

std::string TessaluneFileFilter() { return TranslateConstant("TessaluneFileFilter") + "|*.tzr"; }
std::string MedmontFileFilter() { return TranslateConstant("MedmontFileFilter") + "|*.mxf"; }

std::optional<TImportResult> TMultiImport::InteractiveImport(std::int32_t UserId) {
  // Without a source callback the run ends in the default case, as after a cancel.
  const TSourceImport source = SourceImport ? SourceImport() : siUnknown;
  const auto choose = [this](const std::string& Filter) -> std::optional<std::string> {
    if (!ChooseFile) return std::nullopt;
    auto path = ChooseFile(Filter, ChosenPath);
    if (!path || path->empty()) return std::nullopt;
    // Stored only after a real choice, so a cancel keeps the earlier path. Both file kinds share
    // it, and the next dialog of either kind starts from it.
    ChosenPath = *path;
    return path;
  };
  switch (source) {
    case siTessalune:
      if (!choose(TessaluneFileFilter())) return std::nullopt;
      return ImportFile(siTessalune, UserId);
    case siTMS4:
      // The dialog's Import makes this check too, but SourceImport may be any callback, so the run
      // does not rely on it.
      if (!CheckTopographerReady(toTms4, Platform)) return std::nullopt;
      return ImportFile(siTMS4, UserId);
    case siMedmontFile: {
      const auto path = choose(MedmontFileFilter());
      if (!path) return std::nullopt;
      // The path is one argument of its own: blanks, quotes or ";" in it reach the link program as they are.
      // A failed start is not reported: the practitioner sees no topography arrive.
      (void)Open(Platform, (ProgramFolder(Platform) / "medmont" / "Relayster").string(), {*path});
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}
