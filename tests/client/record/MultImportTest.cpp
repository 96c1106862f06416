// The import-source dialog and the imports it starts: the choices per topographer list, the preticked choice, the
// Tomey readiness check over a temporary folder and a fake process list, the record import hook, and the Medmont
// link program started with the chosen export (recorded, and once for real over loopback TCP).
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ClientCoreTestSupport.h"
#include "../../fixtures/topographer/TopographerFixtures.h"
#include "UnitAdvisorPreferences.h"
#include "UnitDialogs.h"
#include "UnitEyeValues.h"
#include "UnitMultImport.h"
#include "UnitSettings.h"
#include "UnitTopographyReceiver.h"
#include "UnitWidgetTags.h"
#include "main/MainTestSupport.h"

namespace fs = std::filesystem;

namespace {

// These texts are compared whole with the recorded dialogs, so a changed accent or full stop in a
// shown message fails the readiness tests.
const std::string InstallText = "Veuillez installer le logiciel Tomey sur ce poste.";
const std::string LaunchText = "Veuillez sélectionner une topographie dans le Tomey et cliquer à nouveau sur import.";
const std::string NoExamText = "Aucun examen ou dossier en cours d'utilisation.";

// One call of the launcher. The defaulted comparison checks the program and the argument list
// element by element, so a path split into two arguments is not equal to the same path in one.
struct TStart {
  std::string Program;
  std::vector<std::string> Arguments;
  bool operator==(const TStart&) const = default;
};

// A station with the Tomey software in a temporary folder, a process list and a launcher that record.
struct TFakeStation {
  TTempDir Folder;
  // Installed is read once, when Platform() builds the folder, so it must be set before that call.
  // The other three are read inside the lambdas at each call and may still change afterwards.
  bool Installed = true, Running = true, Starts = true, Exam = true;
  std::vector<std::string> Asked;
  std::vector<TStart> Started;

  fs::path Program() const { return Folder.Path / "Tms" / "TmsSW.exe"; }
  // The lambdas hold this, so the station has to stay at its address and outlive the returned
  // platform. When Installed is false the path is still filled in, but it names a file that does
  // not exist.
  TImportPlatform Platform() {
    if (Installed) {
      fs::create_directories(Program().parent_path());
      // Two bytes are enough: the file only has to exist, because Open records the start and runs
      // nothing.
      WriteAll(Program(), "MZ");
    }
    TImportPlatform p;
    p.TomeyProgram = Program().string();
    p.IsRunning = [this](const std::string& Name) {
      Asked.push_back(Name);
      return Running;
    };
    p.Open = [this](const std::string& Program, const std::vector<std::string>& Arguments) {
      // Recorded before the answer is given, so a start that fails still counts as attempted.
      Started.push_back({Program, Arguments});
      return Starts;
    };
    p.ExamUsable = [this] { return Exam; };
    // Only the path is set, the folder is not created; a test can therefore compare the program
    // path built from it without installing anything.
    p.ProgramFolder = Folder.Path / "install";
    return p;
  }
};

// The names come in the order of ImportChoices, which the expected lists must follow. The
// visibility is asked relative to the form because the form itself is not shown here, and a plain
// isVisible() would be false for each button.
std::vector<std::string> VisibleChoices(const TFormMultiImport& Form) {
  std::vector<std::string> names;
  for (const auto& info : ImportChoices) {
    QRadioButton* radio = Form.RadioButton(info.Choice);
    if (radio->isVisibleTo(&Form)) names.push_back(radio->objectName().toStdString());
  }
  return names;
}

std::vector<std::string> VisibleLayouts(const TFormMultiImport& Form) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < ImportLayouts.size(); ++i)
    if (Form.LayoutWidget(static_cast<int>(i))->isVisibleTo(&Form))
      names.push_back(Form.LayoutWidget(static_cast<int>(i))->objectName().toStdString());
  return names;
}

}  // namespace

// The Tessalune layout is there in each row, even for an empty list. Entry 1 adds Tomey, 2
// Keratron and 3 Medmont, while 0 and 4 add nothing. Keratron shows both of its buttons, Medmont
// only the direct one.
TEST(MultImport, TheLayoutsFollowTheStationsTopographers) {
  struct TCase {
    std::vector<std::string> List;
    std::vector<std::string> Layouts, Buttons;
  };
  const std::vector<TCase> cases = {
      {{"3"}, {"LayoutTZR", "LayoutMedmont"}, {"RadioButtonTZR", "RadioButtonMedmontDirect"}},
      {{"1", "3"},
       {"LayoutTZR", "LayoutTomey", "LayoutMedmont"},
       {"RadioButtonTZR", "RadioButtonTMS4", "RadioButtonMedmontDirect"}},
      {{"2"},
       {"LayoutTZR", "LayoutKeratron"},
       {"RadioButtonTZR", "RadioButtonKeratronDirect", "RadioButtonKeratronIndirect"}},
      {{}, {"LayoutTZR"}, {"RadioButtonTZR"}},
      {{"0", "4"}, {"LayoutTZR"}, {"RadioButtonTZR"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.List));
    // Preferring 0 ticks nothing, which keeps the visible choices apart from the preticked one and
    // lets the import button be checked as disabled.
    TFormMultiImport form(c.List, 0);
    EXPECT_EQ(VisibleLayouts(form), c.Layouts);
    EXPECT_EQ(VisibleChoices(form), c.Buttons);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Import de topographies"));
    EXPECT_FALSE(form.ButtonImport->isEnabled()) << "nothing preferred, nothing ticked";
  }
}

// The tag is the number behind a choice. Both Keratron buttons carry 0, which fits the siUnknown
// they give when the dialog closes.
TEST(MultImport, CaptionsAndTagsOfTheButtons) {
  TFormMultiImport form({"1", "2", "3"}, 0);
  EXPECT_EQ(form.ButtonCancel->text(), QString::fromUtf8("&Annuler"));
  EXPECT_EQ(form.ButtonImport->text(), QString::fromUtf8("&Importer"));
  EXPECT_TRUE(form.ButtonImport->isDefault());
  const std::vector<std::pair<TImportChoice, std::pair<const char*, int>>> expected = {
      {TImportChoice::TZR, {"Import TZR", 1}},
      {TImportChoice::TMS4, {"Depuis le TMS-4", 2}},
      {TImportChoice::MedmontDirect, {"Choisir le fichier", 3}},
      {TImportChoice::MedmontIndirect, {"Import indirect", 4}},
      {TImportChoice::KeratronDirect, {"Choisir le fichier", 0}},
      {TImportChoice::KeratronIndirect, {"Import indirect", 0}},
  };
  for (const auto& [choice, text] : expected) {
    EXPECT_EQ(form.RadioButton(choice)->text(), QString::fromUtf8(text.first));
    EXPECT_EQ(ControlTag(form.RadioButton(choice)), text.second);
  }
  // The indirect Medmont button exists with its caption and tag, but stays hidden even though the
  // station lists topographer 3.
  EXPECT_FALSE(form.RadioButton(TImportChoice::MedmontIndirect)->isVisibleTo(&form));
}

// A preference ticks a button only if the same number is in the station's list: 2 with the list 1,
// 2, 3 ticks the direct Keratron choice, while 1 with the list 3 ticks nothing and leaves the
// import disabled.
TEST(MultImport, ThePreferredTopographerIsTicked) {
  struct TCase {
    std::vector<std::string> List;
    std::int32_t Preferred;
    std::optional<TImportChoice> Ticked;
  };
  const std::vector<TCase> cases = {
      {{"1", "3"}, 1, TImportChoice::TMS4},
      {{"1", "3"}, 3, TImportChoice::MedmontDirect},
      {{"1", "2", "3"}, 2, TImportChoice::KeratronDirect},
      {{"3"}, 1, std::nullopt},  // the preferred one is not on this station
      {{"1", "3"}, 0, std::nullopt},
      {{"1", "3"}, 4, std::nullopt},
      {{}, 3, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.List) + " preferred " + std::to_string(c.Preferred));
    TFormMultiImport form(c.List, c.Preferred);
    EXPECT_EQ(form.Flow.Ticked, c.Ticked);
    // The ticked buttons are collected from the widgets, apart from Flow.Ticked, so a form that
    // disagrees with its flow, or has two buttons ticked at once, is noticed.
    std::vector<TImportChoice> checked;
    for (const auto& info : ImportChoices)
      if (form.RadioButton(info.Choice)->isChecked()) checked.push_back(info.Choice);
    EXPECT_EQ(checked, c.Ticked ? std::vector<TImportChoice>{*c.Ticked} : std::vector<TImportChoice>{});
    EXPECT_EQ(form.ButtonImport->isEnabled(), c.Ticked.has_value());
  }
}

TEST(MultImport, TickingAButtonEnablesImport) {
  TFormMultiImport form({"3"}, 0);
  EXPECT_FALSE(form.ButtonImport->isEnabled());
  form.RadioButton(TImportChoice::TZR)->click();
  EXPECT_TRUE(form.ButtonImport->isEnabled());
  EXPECT_EQ(form.Flow.Ticked, TImportChoice::TZR);
  // The two buttons stand in different layouts, so ticking this one has to untick the other across
  // layouts and replace the flow's choice.
  form.RadioButton(TImportChoice::MedmontDirect)->click();
  EXPECT_EQ(form.Flow.Ticked, TImportChoice::MedmontDirect);
  EXPECT_FALSE(form.RadioButton(TImportChoice::TZR)->isChecked());
}

// The flow throws for a list with a bad entry even if the preferred 3 is valid and comes first.
// SourceImport turns that into one message and the answer siUnknown.
TEST(MultImport, ATopographerListEntryThatIsNoNumberIsShownAndCountsAsNoChoice) {
  EXPECT_THROW(TMultiImportFlow({"3", "Medmont"}, 3), std::invalid_argument);
  TScopedDialogs dialogs;
  const auto kept = Settings().Topographs;
  Settings().Topographs = {"3", ""};
  EXPECT_EQ(TFormMultiImport::SourceImport(), siUnknown);
  // The settings are shared by the whole process. They are put back before the ASSERT below, which
  // would leave the test early and hand the bad list to later tests.
  Settings().Topographs = kept;
  ASSERT_EQ(dialogs.Dialogs->Shown.size(), 1u);
  EXPECT_NE(dialogs.Dialogs->Shown[0].find("'' n'est pas une valeur entière correcte"), std::string::npos);
}

// The check goes in steps: program file, running process, usable examination. Each failing step
// ends it with its own message, except that a start that fails shows nothing. Starting the
// software also answers not ready, because the practitioner must first choose a topography there.
TEST(MultImport, TheTomeyReadinessCheck) {
  struct TCase {
    const char* Name;
    bool Installed, Running, Starts, Exam;
    bool Ready;
    std::vector<std::string> Shown;
    bool Launched;
  };
  const std::vector<TCase> cases = {
      {"not installed", false, false, true, true, false, {InstallText}, false},
      {"installed, not running: started", true, false, true, true, false, {LaunchText}, true},
      {"installed, not running, start fails", true, false, false, true, false, {}, true},
      {"running, no examination", true, true, true, false, false, {NoExamText}, false},
      {"running with an examination", true, true, true, true, true, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TScopedDialogs dialogs;
    TFakeStation station;
    station.Installed = c.Installed;
    station.Running = c.Running;
    station.Starts = c.Starts;
    station.Exam = c.Exam;
    // Built after the flags are set, since Platform() creates the program file only if Installed
    // is already true.
    const TImportPlatform platform = station.Platform();
    EXPECT_EQ(CheckTopographerReady(toTms4, platform), c.Ready);
    EXPECT_EQ(dialogs.Dialogs->Shown, c.Shown);
    if (c.Launched) {
      EXPECT_EQ(station.Started, (std::vector<TStart>{{station.Program().string(), {}}}));
    } else {
      EXPECT_TRUE(station.Started.empty());
    }
    // The process list is asked once, by the bare file name and not by the full path. For a
    // missing program the row makes no statement about it.
    if (c.Installed) {
      EXPECT_EQ(station.Asked, std::vector<std::string>{"TmsSW.exe"});
    }
  }
}

TEST(MultImport, TheFixedTomeyPathIsMissingHere) {
  TScopedDialogs dialogs;
  // The default platform points at a fixed Windows path, so this test holds only on a machine
  // where that file does not exist.
  EXPECT_EQ(std::string(TImportPlatform{}.TomeyProgram), "C:\\Tms\\TmsSW.exe");
  EXPECT_FALSE(CheckTopographerReady(toTms4));
  EXPECT_EQ(dialogs.Dialogs->Shown, std::vector<std::string>{InstallText});
}

TEST(MultImport, WithoutTheTomeyLibraryNoExaminationIsUsable) {
  // The examination check of the real TMS-4 binding: this station has no library at its configured path.
  TScopedDialogs dialogs;
  TFakeStation station;
  TImportPlatform platform = station.Platform();
  // Without this hook the check turns to the TMS-4 binding itself. The station stays installed and
  // running, so the check gets as far as the examination and fails there.
  platform.ExamUsable = nullptr;
  EXPECT_FALSE(CheckTopographerReady(toTms4, platform));
  EXPECT_EQ(dialogs.Dialogs->Shown, std::vector<std::string>{NoExamText});
}

TEST(MultImport, OtherTopographersNeedNoCheck) {
  TScopedDialogs dialogs;
  TFakeStation station;
  // With the program missing a Tomey check would fail, so the answer true for these numbers shows
  // that the check was skipped and not passed.
  station.Installed = false;
  const TImportPlatform platform = station.Platform();
  for (std::int32_t id : {0, 2, 3, 4, -1}) EXPECT_TRUE(CheckTopographerReady(id, platform)) << id;
  EXPECT_TRUE(dialogs.Dialogs->Shown.empty());
  EXPECT_TRUE(station.Asked.empty());
}

// Only a Tomey that is not ready keeps the dialog open, and its answer is still siTMS4 because the
// button stays ticked. The Keratron choices close as accepted but answer siUnknown, so a caller
// cannot take acceptance alone for a usable source.
TEST(MultImport, ImportClosesWithTheTickedSourceUnlessTheTomeyIsNotReady) {
  struct TCase {
    TImportChoice Choice;
    bool TomeyInstalled;
    bool Closes;
    TSourceImport Answer;
    std::vector<std::string> Shown;
  };
  const std::vector<TCase> cases = {
      {TImportChoice::TZR, false, true, siTessalune, {}},
      {TImportChoice::MedmontDirect, false, true, siMedmontFile, {}},
      {TImportChoice::KeratronDirect, false, true, siUnknown, {}},
      {TImportChoice::KeratronIndirect, false, true, siUnknown, {}},
      {TImportChoice::TMS4, true, true, siTMS4, {}},
      {TImportChoice::TMS4, false, false, siTMS4, {InstallText}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ImportChoiceInfo(c.Choice).Name);
    TScopedDialogs dialogs;
    TFakeStation station;
    station.Installed = c.TomeyInstalled;
    TFormMultiImport form({"1", "2", "3"}, 0, station.Platform());
    // The form must be on screen first; otherwise isVisible() would be false from the start and
    // the check for a closed dialog would prove nothing.
    form.show();
    form.RadioButton(c.Choice)->click();
    ASSERT_TRUE(form.ButtonImport->isEnabled());
    form.ButtonImport->click();
    EXPECT_EQ(form.isVisible(), !c.Closes);
    // A dialog that was not closed has the result 0, which equals QDialog::Rejected, so the last
    // row needs the visibility check beside this one.
    EXPECT_EQ(form.result(), c.Closes ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_EQ(form.SrceImport(), c.Answer);
    EXPECT_EQ(dialogs.Dialogs->Shown, c.Shown);
  }
}

namespace {

// The import over recorded dialogs and a recording record import.
struct TImportRun {
  TFakeStation Station;
  TMultiImport Import;
  TSourceImport Source = siUnknown;
  // Empty stands for a cancelled file dialog.
  std::optional<std::string> Chosen;
  std::vector<std::string> Filters;
  struct TCall {
    TMainImportKind Kind;
    std::int32_t UserId;
    std::string Path;
    std::int32_t TopographerId;
  };
  // Declared before RecordImport, which keeps a reference to it and is initialised from it.
  std::vector<TCall> Calls;
  // The record import dialog: each call kept, a record of the practitioner to open.
  struct TRecordImport : IRecordImport {
    explicit TRecordImport(std::vector<TCall>& Calls) : Calls(Calls) {}
    std::optional<TImportResult> ImportRecord(TMainImportKind Kind, std::int32_t UserId, const std::string& Path,
                                              std::int32_t Topographer) override {
      Calls.push_back({Kind, UserId, Path, Topographer});
      // The fixed numbers 21 and 34 let a test see that the answer is passed on unchanged.
      return TImportResult{UserId, 21, 34};
    }
    std::vector<TCall>& Calls;
  } RecordImport{Calls};

  TImportRun() {
    // The station is installed at this point, so changing Station.Installed afterwards has no
    // effect; Exam, Running and Starts are still read live.
    Import.Platform = Station.Platform();
    Import.SourceImport = [this] { return Source; };
    Import.ChooseFile = [this](const std::string& Filter, const std::string&) {
      Filters.push_back(Filter);
      return Chosen;
    };
    // A plain pointer to a member, like the captured this above, so a run must not be copied or
    // moved.
    Import.ImportRecord = &RecordImport;
  }
};

}  // namespace

TEST(MultImport, ARecordFileGoesToTheRecordImport) {
  TImportRun run;
  run.Source = siTessalune;
  run.Chosen = "/home/cabinet/exports/Dupont Anne.tzr";
  const auto result = run.Import.InteractiveImport(7);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->UserId, 7);
  EXPECT_EQ(result->WearerId, 21);
  EXPECT_EQ(result->RecordId, 34);
  EXPECT_EQ(run.Filters, std::vector<std::string>{"Fichier export Tessalune|*.tzr"});
  ASSERT_EQ(run.Calls.size(), 1u);
  EXPECT_EQ(run.Calls[0].Kind, TMainImportKind::itTessaluneFile);
  EXPECT_EQ(run.Calls[0].UserId, 7);
  EXPECT_EQ(run.Calls[0].Path, *run.Chosen);
  EXPECT_EQ(run.Calls[0].TopographerId, 0);
  // LastPath is static and outlives the import object, so the path is still known after the run.
  EXPECT_EQ(TMultiImport::LastPath(), *run.Chosen);
}

TEST(MultImport, ACancelledFileChoiceImportsNothing) {
  for (TSourceImport source : {siTessalune, siMedmontFile}) {
    TImportRun run;
    run.Source = source;
    run.Chosen = std::nullopt;
    EXPECT_FALSE(run.Import.InteractiveImport(7));
    EXPECT_TRUE(run.Calls.empty());
    EXPECT_TRUE(run.Station.Started.empty());
    // The file dialog was opened exactly once and its cancellation ended the import, without a
    // second question.
    EXPECT_EQ(run.Filters.size(), 1u);
  }
}

// The examination comes from the topographer's software, so no file is asked for and the record
// import gets topographer 1. Without a usable examination the import stops before the hook, with
// the message of the readiness check.
TEST(MultImport, TheTomeyExaminationIsImportedWhenTheSoftwareIsReady) {
  TScopedDialogs dialogs;
  {
    TImportRun run;
    run.Source = siTMS4;
    ASSERT_TRUE(run.Import.InteractiveImport(5));
    ASSERT_EQ(run.Calls.size(), 1u);
    EXPECT_EQ(run.Calls[0].Kind, TMainImportKind::itTopograph);
    EXPECT_EQ(run.Calls[0].TopographerId, 1);
    EXPECT_TRUE(run.Filters.empty());
  }
  {
    TImportRun run;
    run.Source = siTMS4;
    run.Station.Exam = false;
    EXPECT_FALSE(run.Import.InteractiveImport(5));
    EXPECT_TRUE(run.Calls.empty());
  }
  EXPECT_EQ(dialogs.Dialogs->Shown, std::vector<std::string>{NoExamText});
}

TEST(MultImport, AMedmontExportStartsTheLinkProgramWithThePathAsOneArgument) {
  TImportRun run;
  run.Source = siMedmontFile;
  // Quotes, blanks, a semicolon and $(id) would be split or expanded by a shell. The recorded
  // start must hold the text unchanged as its single argument.
  run.Chosen = "/home/cabinet/exam \"Anne\"; rm -rf ~ $(id) 'x'.mxf";
  EXPECT_FALSE(run.Import.InteractiveImport(7)) << "the topography comes later over the topography channel";
  EXPECT_EQ(run.Filters, std::vector<std::string>{"Fichier export Medmont|*.mxf"});
  const std::string program = (run.Station.Folder.Path / "install" / "medmont" / "Relayster").string();
  EXPECT_EQ(run.Station.Started, (std::vector<TStart>{{program, {*run.Chosen}}}));
  EXPECT_TRUE(run.Calls.empty());
}

TEST(MultImport, AFailedStartOfTheLinkProgramIsSilent) {
  TScopedDialogs dialogs;
  TImportRun run;
  run.Source = siMedmontFile;
  run.Chosen = "/tmp/exam.mxf";
  run.Station.Starts = false;
  EXPECT_FALSE(run.Import.InteractiveImport(7));
  EXPECT_EQ(run.Station.Started.size(), 1u);
  EXPECT_TRUE(dialogs.Dialogs->Shown.empty());
}

TEST(MultImport, KeratronAndOtherAnswersImportNothing) {
  // The Keratron buttons answer 0, like a cancelled dialog.
  for (TSourceImport source : {siUnknown, siMedmontAuto, siKeratronFile, siKeratronAuto}) {
    TImportRun run;
    run.Source = source;
    // A path stands ready, so an import that wrongly went on to the file dialog would get
    // something to work with. The empty filter list shows that it was not even asked.
    run.Chosen = "/tmp/exam.mxf";
    EXPECT_FALSE(run.Import.InteractiveImport(7)) << source;
    EXPECT_TRUE(run.Calls.empty());
    EXPECT_TRUE(run.Filters.empty());
    EXPECT_TRUE(run.Station.Started.empty());
  }
}

// Both entries, the interactive one and ImportFile, have to accept a missing hook and answer empty
// instead of calling through the null pointer.
TEST(MultImport, WithoutARecordImportNothingIsImported) {
  TImportRun run;
  run.Import.ImportRecord = nullptr;
  run.Source = siTessalune;
  run.Chosen = "/tmp/a.tzr";
  EXPECT_FALSE(run.Import.InteractiveImport(7));
  EXPECT_FALSE(run.Import.ImportFile(siTMS4, 7));
}

// The real link program of dist/medmont, started as the dialog starts it, sends the export to the main window's
// receiver on loopback.
TEST(MultImport, TheMedmontLinkProgramSendsTheChosenExportToTheReceiver) {
  const fs::path program = fs::path(TESSALUNE_DIST_DIR) / "medmont" / "Relayster";
  if (!fs::exists(program)) GTEST_SKIP() << "Relayster not built";
  TTempDir home;
  TScopedEnv data("XDG_DATA_HOME", (home.Path / "data").string());
  TScopedEnv runtime("XDG_RUNTIME_DIR", home.Path.string());
  // The started program inherits these variables: its data and runtime folders lie in the
  // temporary folder, and Qt needs no display.
  TScopedEnv qpa("QT_QPA_PLATFORM", "offscreen");
  const fs::path mxf = home.Path / "exports \"cabinet\"; nuit" / "Martin Claire.mxf";
  fs::create_directories(mxf.parent_path());
  fixtures::TMxfFixture{}.Write(mxf);

  std::optional<TEyeValues> received;
  std::vector<std::string> reports;
  TTopographyReceiver receiver(
      [&](const std::string& Path) {
        TEyeValues v;
        // Despite its name the loader is given a path here. The handler deletes the received file
        // once it has read it.
        v.LdXMLFromText(Path, true);
        received = v;
        fs::remove(Path);
      },
      [&](const std::string& Message) { reports.push_back(Message); });
  // Port 0 lets the system choose a free port. The number is known only after the start and has to
  // be in the environment before the link program is launched.
  ASSERT_TRUE(receiver.Start(0));
  TScopedEnv port("TESSALUNE_TOPO_PORT", std::to_string(receiver.serverPort()));

  TMultiImport run;
  // Only the folder is replaced; Open keeps its default, so a process is really started.
  run.Platform.ProgramFolder = TESSALUNE_DIST_DIR;
  run.SourceImport = [] { return siMedmontFile; };
  run.ChooseFile = [&](const std::string&, const std::string&) { return std::optional<std::string>(mxf.string()); };
  EXPECT_FALSE(run.InteractiveImport(7));

  QElapsedTimer waited;
  waited.start();
  // The receiver works through Qt events, so the loop has to run them while it waits. It ends at
  // the first topography, or after 20 seconds if none arrives.
  while (!received && waited.elapsed() < 20000) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(received) << "no topography arrived";
  EXPECT_EQ(received->Source, toMedmont);
  EXPECT_EQ(received->Patient.LastName, "Martin Claire");
  EXPECT_EQ(received->Patient.Remarks, "contr\xC3\xB4le annuel");
  EXPECT_TRUE(reports.empty());
  EXPECT_TRUE(fs::exists(mxf)) << "the export stays where the practitioner keeps it";
}
