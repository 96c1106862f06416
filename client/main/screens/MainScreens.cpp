// The main window of the shipped program in its typical states, with fixture data and no server: waiting for the
// server, working with practitioners, wearers and records, and with a record open; the version dialog. The
// program's hooks, but for the two that need a server: the practitioner's preferences are the defaults and the
// record editor shows a new record held in memory.
#include <QComboBox>
#include <QDir>
#include <QLabel>

#include <fstream>

#include "ClientWiring.h"
#include "UnitAdvisorPreferences.h"
#include "UnitConfirmErrorVersion.h"
#include "UnitDMReport.h"
#include "UnitEyeData.h"
#include "UnitFrameRecord.h"
#include "UnitMain.h"
#include "UnitRecord.h"
#include "UnitScreens.h"
#include "UnitTranslations.h"
#include "UnitVisualAcuityScale.h"

namespace {

using json = nlohmann::ordered_json;

// Answers the window's requests from fixed rows instead of a server. Locking and deleting do
// nothing, so the same data comes back however often a state is built.
class TScreenRest : public IMainRest {
 public:
  void FillUsers(const TAdvisorData& AdvisorData) override {
    // The ids 1 to 3 are the ones WearersList puts in user_id; the two lists have to agree.
    AdvisorData("Martin Anne (04 72 10 20 30)", 1);
    AdvisorData("Roux Paul (04 78 55 66 77)", 2);
    AdvisorData("Blanc Ève (06 12 34 56 78)", 3);
  }
  json WearersList(std::int32_t UserId) override {
    const std::vector<std::tuple<int, const char*, int, const char*, const char*, const char*>> rows = {
        {1, "Martin Anne", 10, "Durand", "Léa", "03/02/2011"},
        {1, "Martin Anne", 11, "Moreau", "Jules", "14/09/2008"},
        {1, "Martin Anne", 12, "Lefèvre", "Chloé", "22/06/1994"},
        {2, "Roux Paul", 13, "Morel", "Inès", "30/11/2013"},
        {2, "Roux Paul", 14, "Garnier", "Hugo", "08/01/1987"},
        {2, "Roux Paul", 15, "Faure", "Manon", "17/04/2010"},
        {3, "Blanc Ève", 16, "Girard", "Noé", "05/12/2012"}};
    json list = json::array();
    // A UserId of 0 keeps all the rows, any other value those of one practitioner: 2 leaves the
    // wearers 13, 14 and 15, and an unknown id gives an empty list.
    for (const auto& [user, name, id, last, first, birth] : rows)
      if (UserId == 0 || UserId == user)
        list.push_back({{"user_id", user},
                        {"user_name", name},
                        {"wearer_id", id},
                        {"wearer_firstname", first},
                        {"wearer_lastname", last},
                        {"wearer_birthdate", birth}});
    return json{{"wearers", list}};
  }
  json WearerData(std::int32_t) override { return json::object(); }
  json GetWearerRecords(std::int32_t) override {
    // The fixture is read again on each call. A missing or broken file makes json::parse throw, so
    // it cannot pass for a wearer without records.
    std::ifstream in(std::string(TESSALUNE_FIXTURES_DIR) + "/eyedata/fresh-record.json");
    json eyes = json::parse(in);
    for (const char* member : {"record_notes", "record_print_date", "record_export_date"}) eyes[member] = "";
    eyes["advisor_id"] = 1;
    json records = json::array();
    // Two records of one wearer: position 0 becomes record 40 and position 1 becomes record 41,
    // with the position also stored as the lens number of both eyes.
    for (int position : {0, 1}) {
      // A copy for each position, so that the values set for the first record do not carry over to
      // the second.
      json e = eyes;
      e["record_creation_date"] = position == 0 ? "12/03/2026" : "02/06/2026";
      e["od"]["eyes_lens_number"] = position;
      e["og"]["eyes_lens_number"] = position;
      for (const char* side : {"od", "og"}) {
        e[side]["lens"]["model_id"]["V"] = 17;
        // The side is compared as std::string, by its characters and not by pointer. The right eye
        // gets 7.8 and the left 7.9, so swapped eyes can be seen on the screen.
        e[side]["lens"]["r0"] = {{"V", side == std::string("od") ? 7.8 : 7.9}, {"T", "F"}};
        e[side]["lens"]["diameter"] = {{"V", 9.6}, {"T", "F"}};
        e[side]["lens"]["sphere"] = {{"V", position == 0 ? -2.5 : -2.25}, {"T", "F"}};
      }
      records.push_back({{"record_id", 40 + position}, {"eyes", e}});
    }
    return json{{"records", records}};
  }
  void LockRecord(std::int32_t, std::int32_t) override {}
  void UnLockRecord(std::int32_t) override {}
  void DeleteWearer(std::int32_t) override {}
  void DeleteRecord(std::int32_t) override {}
  bool IsOstrevane() override { return false; }
  TAdvisorType AdvisorType() override { return TAdvisorType::atOptician; }
};

// Puts the real record frame behind the editor interface, but fills it with two new eyes held in
// memory and reports each save as done.
class TScreenRecordEditor : public IRecordEditor {
 public:
  // The frame is created without a parent and deleted by this editor. If the frame is placed in a
  // parent widget, the editor has to go first, since a Qt parent deletes its children too.
  explicit TScreenRecordEditor(IRecordParts& Parts) : FFrame(new TFrameRecord(Parts)) {}
  ~TScreenRecordEditor() override { delete FFrame; }
  QWidget* Widget() override { return FFrame; }
  // Takes the wearer and practitioner ids and ignores the other two arguments, so opening any
  // record shows the same new one.
  void Init(std::int32_t WearerId, std::int32_t, std::int32_t UserId, std::int32_t) override {
    auto left = std::make_unique<TEyeData>(true);
    auto right = std::make_unique<TEyeData>(true);
    left->EyeSide = esLeft;
    right->EyeSide = esRight;
    for (TEyeData* e : {left.get(), right.get()}) {
      e->WearerId = WearerId;
      e->UserId = UserId;
      e->KeraTopograph = 3;
      e->RefraScaleVL = static_cast<int>(TVisualAcuityScale::Monoyer);
      e->RefraScaleVP = static_cast<int>(TVisualAcuityScale::Parinaud);
    }
    // The frame takes over both eyes here; the pointers in this method are empty afterwards.
    FFrame->ShowEyes(std::move(left), std::move(right));
  }
  bool SaveRecord(bool) override { return true; }
  void DirectImport(const std::string&) override {}

 private:
  TFrameRecord* FFrame;
};

// Stored in the settings by TScreenWorld and given as an argument by MakeWindow for the advanced
// state; both uses need the same value.
const std::string AccessCode = "0000screenscode0";

// The program's dialogs, with the screens' record editor in place of the program's.
class TScreenDialogs : public TProgramMainDialogs {
 public:
  TScreenDialogs(TClientModuleVusk& Module, IRecordParts& Parts, IRecordImport& Import, IOrderSheetPreview& Preview)
      : TProgramMainDialogs(Module, Parts, Import, Preview), FParts(Parts) {}
  std::unique_ptr<IRecordEditor> CreateRecordEditor() override { return std::make_unique<TScreenRecordEditor>(FParts); }

 private:
  IRecordParts& FParts;
};

// The program's tables, with the preferences of no practitioner stored.
class TScreenData : public TProgramData {
 public:
  void LoadAdvisorPreferences(std::int32_t) override { AdvisorPreferences.Load(std::string()); }
};

// What the windows of all states share: the fixture answers, the settings and the program's parts.
// It has to outlive the windows, which receive references into it.
struct TScreenWorld {
  TScreenRest Rest;
  TClientModuleVusk Module;
  TSettings Settings;
  TScreenWorld() {
    // The window empties the Keratron exchange folder of the data folder: a folder of our own here.
    const QString data = QDir::temp().filePath(QStringLiteral("tessalune-screens-data"));
    // Both variables replace what the environment held and stay set for the whole process. They
    // come before the writes to Settings below.
    setenv("XDG_DATA_HOME", data.toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", data.toLocal8Bit().constData(), 1);
    Settings.WriteStoredText(MakerAccessCodeValueName, AccessCode);
    SetLanguageFolder(std::filesystem::path(TESSALUNE_DIST_DIR) / "languages");
    Settings.SetAppType(TAppType::atMaster);
    Settings.SetStartFullScreen(false);
    // Practitioner 1 is the first one FillUsers hands out and the one the fixture records name as
    // advisor_id.
    Settings.SetPrevAdvisor(1);
  }
  // The program's parts (built with the first window), with the screens' own record editor and tables.
  TMainParts Parts() {
    // Built on the first call and reused by later windows. The wiring comes first because the
    // dialogs take references to its members.
    if (!Wiring) {
      Wiring = std::make_unique<TClientWiring>(Module, Settings);
      Dialogs = std::make_unique<TScreenDialogs>(Module, Wiring->RecordParts, Wiring->Import, Preview);
    }
    return {*Dialogs, Wiring->Import, Data, Wiring->Station};
  }
  // The order of these members matters, as they are destroyed in reverse: the dialogs go before
  // the preview and the wiring they were built on, and the wiring before the settings and the
  // module.
  std::unique_ptr<TClientWiring> Wiring;
  TPrintPreviewDialog Preview;
  std::unique_ptr<TScreenDialogs> Dialogs;
  TScreenData Data;
};

// Created at the first call and kept until the program ends. A setting changed for one window is
// therefore still there for the next.
TScreenWorld& World() {
  static TScreenWorld world;
  return world;
}

// Builds a window and drives its controller to the wanted state. RecordOpen counts only together
// with Working; without Working the window stays as its constructor leaves it.
std::unique_ptr<TFormMain> MakeWindow(bool Working, bool RecordOpen, bool Advanced = false) {
  // The window shows itself in the stored language: the one the screens are rendered in.
  World().Settings.SetLanguage(TranslationLanguage());
  TFormMainOptions options;
  options.StartProbe = false;
  options.StartReceiver = false;
  if (Advanced) options.Arguments = {AccessCode};
  auto window = std::make_unique<TFormMain>(World().Rest, World().Module, World().Settings, World().Parts(), options);
  window->resize(1280, 760);
  if (Working) {
    auto& c = window->Controller();
    // The steps build on each other: the server is reported as there, a practitioner is chosen,
    // then a wearer. OpenSelectedRecord takes no argument and works on that selection, so it has
    // to come last.
    c.OnEnabledServer();
    window->ComboBoxUsers->setCurrentIndex(0);
    c.SelectWearer(2);
    if (RecordOpen) c.OpenSelectedRecord();
  }
  return window;
}

TScreenRegistrar waiting("main-waiting", [] { return std::unique_ptr<QWidget>(MakeWindow(false, false)); });
TScreenRegistrar working("main-working", [] { return std::unique_ptr<QWidget>(MakeWindow(true, false)); });
TScreenRegistrar record("main-record-open", [] { return std::unique_ptr<QWidget>(MakeWindow(true, true)); });
// The window stays a TFormMain until the drawer is open, because ToggleDrawer cannot be reached
// through the QWidget pointer that is returned.
TScreenRegistrar drawer("main-drawer-advanced", [] {
  auto window = MakeWindow(true, false, true);
  window->show();
  window->ToggleDrawer(true);
  return std::unique_ptr<QWidget>(std::move(window));
});
TScreenRegistrar version("main-version-dialog", [] {
  auto dialog = std::make_unique<TFormConfirmErrorVersion>();
  dialog->LabelQuestion->setText(QString::fromStdString(ConfirmErrorVersionText("1.1.0.0", "1.0.4.0")));
  return std::unique_ptr<QWidget>(std::move(dialog));
});

}  // namespace
