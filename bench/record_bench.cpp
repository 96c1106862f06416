// Record editor figures on the real widgets offscreen, with the program's own lens frames and fitting dialogs,
// against the real server of build/dist, for a record whose right eye has a first ortho-k lens and whose left eye
// has a rigid lens, both drawing their fluorescein picture: opening the record (GetWearerRecord, record JSON, Init,
// first picture; target 100 ms) beside the record's answer alone, a keystroke in the keratometry to the repainted
// picture (target 16 ms, and at most twice the core flow measured in the same loop), swapping eyes (target 50 ms)
// and saving the record (target 10 ms). The core flow is the eye's parameter refresh and its picture for the same
// change, without the widgets or the server.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ClientWiring.h"
#include "TestFolders.h"
#include "EditNumerique.h"
#include "FormControls.h"
#include "ServerProcess.h"
#include "UnitAdvisorPreferences.h"
#include "UnitChangeSender.h"
#include "UnitClientModuleVusk.h"
#include "UnitClientServices.h"
#include "UnitConfig.h"
#include "UnitDialogs.h"
#include "UnitEyeData.h"
#include "UnitFrameLens.h"
#include "UnitFrameRecord.h"
#include "UnitImage.h"
#include "UnitLens.h"
#include "UnitMaterials.h"
#include "UnitRecord.h"
#include "RecordFittingDialogs.h"
#include "UnitVuskCompute.h"
#include "UnitWidgetTags.h"

namespace {

// Nobody reads the messages of a benchmark; every question is answered No.
class TQuietDialogs : public IDialogs {
 public:
  void ShowMessage(const std::string&, TMsgDlgType) override {}
  bool AskYesNo(const std::string&) override { return false; }
};

// The core flow's services: the editor's own, but the user mode as it was when the bench started and no widget to
// show the picture in.
class TCoreServices : public IClientServices, public IEyeRecordServices {
 public:
  explicit TCoreServices(IClientServices& Editor) : FEditor(Editor), FMode(Editor.AdvisorType()) {}
  TAdvisorType AdvisorType() override { return FMode; }
  bool IsOstrevane() override { return FMode == TAdvisorType::atOstrevane; }
  nlohmann::ordered_json TableStructure(const std::string& TableName) override {
    return FEditor.TableStructure(TableName);
  }
  nlohmann::ordered_json UserData(std::int32_t UserId) override { return FEditor.UserData(UserId); }
  TAdvisorPreferences AdvisorPreferences() override { return FEditor.AdvisorPreferences(); }
  std::vector<TModel> PartnerModels() override { return FEditor.PartnerModels(); }
  bool IsFromKera(TControlRef Control) override { return FEditor.IsFromKera(Control); }
  TControlRef ComboBoxModels() override { return FEditor.ComboBoxModels(); }
  IEyeRecordServices* EyeRecord(TEyeSide) override { return this; }
  void SetImageFluo(std::shared_ptr<const TRgbaImage> Picture, const std::string&, TLevel) override {
    Shown = std::move(Picture);
  }
  void UpdateFluoDatas(std::shared_ptr<const std::vector<TFluoData>>, std::int32_t, std::int32_t) override {}
  std::shared_ptr<const TRgbaImage> Shown;

 private:
  IClientServices& FEditor;
  TAdvisorType FMode;
};

struct TWorld {
  TTempDir Home;
  std::unique_ptr<TServerProcess> Server;
  TClientModuleVusk Module;
  // The program's own lens frames and dialogs, as the shipped wiring gives them.
  TProgramRecordParts Parts;
  std::unique_ptr<TFrameRecord> Editor;
  int UserId = 0, WearerId = 0, RecordId = 0;

  TWorld() {
    Server = std::make_unique<TServerProcess>(Home.Path);
    Server->Start();
    if (!Server->WaitReady()) Fail("the server did not start");
    Module.DSRestConnection1.Host = "127.0.0.1";
    Module.DSRestConnection1.Port = Server->Port();
    Module.DSRestConnection1.Key = Server->Key();
    ClientModuleVusk = &Module;
    Config().SetInstallation(TPartnerInstallation{});
    SetDialogs(std::make_shared<TQuietDialogs>());
    LensCatalog.Load();
    BuildMaterialsTable();
    PrepareFluoPicture();
    AdvisorPreferences.Load(std::string());
    AdvisorPreferences.Topograph = 3;
    AdvisorPreferences.PreferedLensVOKMyopia = 31;
    nlohmann::ordered_json user = {
        {"id", 0}, {"firstname", "Anne"}, {"lastname", "Martin"}, {"preferences", AdvisorPreferences.AsJSON().dump()}};
    Module.AddOrUpdateUser(user);
    UserId = user["id"].get<int>();
    nlohmann::ordered_json wearer = {{"id", 0},
                                     {"advisor_id", UserId},
                                     {"wearer_firstname", "Lucie"},
                                     {"wearer_lastname", "Bernard"},
                                     {"wearer_birthdate", "1990-04-05"}};
    Module.AddOrUpdateWearer(wearer);
    WearerId = wearer["id"].get<int>();
    Editor = std::make_unique<TFrameRecord>(Parts);
    Editor->resize(1400, 1000);
    Editor->show();
    QApplication::setActiveWindow(Editor.get());
    (void)QTest::qWaitForWindowActive(Editor.get());
    // The right eye (active at opening) with a first ortho-k lens, the left one with a rigid lens.
    Editor->Init(WearerId, 0, UserId, 1);
    RecordId = Editor->GetEyeEnabled()->RecordId;
    for (int family : {2, 0}) {
      Type(Named<TEditNumeric>(*Editor, "NbRefraSPH"), ExampleSphere);
      for (const auto& [name, text] : ExampleMeasuresAfterSphere) Type(Named<TEditNumeric>(*Editor, name), text);
      Named<QComboBox>(*Editor, "ComboBoxTypes")
          ->setCurrentIndex(Named<QComboBox>(*Editor, "ComboBoxTypes")->findData(family, WidgetTags::TagRole));
      if (!Picture()) Fail(family == 2 ? "the ortho-k lens draws no picture" : "the rigid lens draws no picture");
      Named<QPushButton>(*Editor, "LabelEyeDisabled")->click();
    }
    Editor->SaveRecord(true);
    Open();
    if (!Picture()) Fail("the reopened record draws no picture");
  }
  [[noreturn]] static void Fail(const char* What) {
    std::fprintf(stderr, "record_bench: %s\n", What);
    std::abort();
  }
  // The picture the active eye's frame shows.
  std::shared_ptr<const TRgbaImage> Picture() const {
    const TFrameLens* frame = Editor->EyeRecord() ? Editor->EyeRecord()->ActiveFrame() : nullptr;
    auto picture = frame ? frame->ImageFluoPicture() : nullptr;
    return picture && !picture->IsEmpty() ? picture : nullptr;
  }
  void Open() {
    Editor->Init(WearerId, RecordId, UserId, 1);
    QApplication::processEvents();
  }
  // The active eye: the right one (ortho-k) or the left one (rigid).
  void Activate(TEyeSide Side) {
    if (Editor->ActiveSide() != Side) Named<QPushButton>(*Editor, "LabelEyeDisabled")->click();
    QApplication::processEvents();
  }
  static void Type(TEditNumeric* E, const char* Text) {
    E->setFocus();
    E->selectAll();
    QTest::keyClicks(E, Text);
    QTest::keyClick(E, Qt::Key_Return);
  }
  static std::unique_ptr<TWorld>& Instance() {
    static std::unique_ptr<TWorld> w;
    return w;
  }
  static TWorld& Get() {
    if (!Instance()) Instance() = std::make_unique<TWorld>();
    return *Instance();
  }
};

TEyeSide SideOf(const benchmark::State& State) { return State.range(0) == 2 ? esRight : esLeft; }

// The eye's own work for a keratometry change: its parameters refreshed and its picture drawn, with the core's
// services (no widget shows the picture). Ks takes the two values the keystrokes type.
struct TCoreFlow {
  explicit TCoreFlow(TWorld& W) : Eye(*W.Editor->GetEyeEnabled()), Core(ClientServices()) {
    TWorld::Type(Named<TEditNumeric>(*W.Editor, "NbKeraKs"), "7.60");
    Ks60 = Eye.KeraKs;
    TWorld::Type(Named<TEditNumeric>(*W.Editor, "NbKeraKs"), "7.65");
    Ks65 = Eye.KeraKs;
  }
  void Run(bool Ks60Typed) {
    TClientServicesScope scope(Core);
    Eye.KeraKs = Ks60Typed ? Ks60 : Ks65;
    Eye.UpdateAdjustKeratometry(true);
    Eye.RefreshParameters(Sender, true, false, false);
    Eye.ComputeFluoOrResults(cmFluoImg, false);
  }
  TEyeData& Eye;
  TCoreServices Core;
  const TChangeSender Sender = TChangeSender::Control("NbKeraKs", true);
  float Ks60 = 0, Ks65 = 0;
};

double Percentile(std::vector<double> V, double Rank) {
  std::sort(V.begin(), V.end());
  return V.empty() ? 0 : V[std::min(V.size() - 1, std::size_t(Rank * double(V.size())))];
}
double Median(std::vector<double> V) { return Percentile(std::move(V), 0.5); }

template <typename F>
double Milliseconds(F&& Work) {
  const auto start = std::chrono::steady_clock::now();
  Work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The record opened again (a function of its own, for a profiler to single out).
[[gnu::noinline]] void Reopen(TWorld& W) { W.Open(); }

// Beside each opening, in the same loop, its floor: the record's answer alone (GetWearerRecord over HTTP).
void BM_OpenRecord(benchmark::State& State) {
  TWorld& w = TWorld::Get();
  std::vector<double> opens, answers;
  for (auto _ : State) {
    opens.push_back(Milliseconds([&] { Reopen(w); }));
    State.PauseTiming();
    answers.push_back(Milliseconds([&] { benchmark::DoNotOptimize(w.Module.GetWearerRecord(w.RecordId, -1)); }));
    State.ResumeTiming();
  }
  State.counters["open_ms"] = Median(opens);
  State.counters["open_p90_ms"] = Percentile(opens, 0.9);
  State.counters["answer_ms"] = Median(answers);
}
BENCHMARK(BM_OpenRecord)->Unit(benchmark::kMillisecond);

// A new value of Ks typed and left with Enter, then the event loop's repaint of what changed (a function of its
// own, for a profiler to single out).
[[gnu::noinline]] void TypeKsAndRepaint(TEditNumeric* Ks, const char* Text) {
  TWorld::Type(Ks, Text);
  QApplication::processEvents();
}

// The keystroke of TypeKsAndRepaint. Beside it, in the
// same loop, the core flow of the same change on the same eye, and the ratio of the medians (target: at most 2).
void BM_KeystrokeToPicture(benchmark::State& State) {
  TWorld& w = TWorld::Get();
  w.Open();
  w.Activate(SideOf(State));
  TCoreFlow core(w);
  // Found once: the figure is the keystroke's, not the search for its editor.
  TEditNumeric* ks = Named<TEditNumeric>(*w.Editor, "NbKeraKs");
  std::vector<double> keys, flows;
  bool flip = false;
  for (auto _ : State) {
    const bool ks60 = !flip;
    keys.push_back(Milliseconds([&] { TypeKsAndRepaint(ks, ks60 ? "7.60" : "7.65"); }));
    flip = !flip;
    State.PauseTiming();
    flows.push_back(Milliseconds([&] { core.Run(ks60); }));
    State.ResumeTiming();
  }
  if (!w.Picture()) State.SkipWithError("no picture");
  State.counters["keystroke_ms"] = Median(keys);
  State.counters["core_ms"] = Median(flows);
  State.counters["keystroke_over_core"] = Median(keys) / Median(flows);
}
BENCHMARK(BM_KeystrokeToPicture)->Arg(2)->Arg(0)->ArgName("family")->Unit(benchmark::kMillisecond);

// The core flow alone.
void BM_CoreFlow(benchmark::State& State) {
  TWorld& w = TWorld::Get();
  w.Open();
  w.Activate(SideOf(State));
  TCoreFlow core(w);
  bool flip = false;
  for (auto _ : State) {
    core.Run(flip);
    flip = !flip;
  }
  if (!core.Core.Shown) State.SkipWithError("no picture");
}
BENCHMARK(BM_CoreFlow)->Arg(2)->Arg(0)->ArgName("family")->Unit(benchmark::kMillisecond);

void BM_SwapEyes(benchmark::State& State) {
  TWorld& w = TWorld::Get();
  w.Open();
  // Found once: the figure is the swap's, not the search for its button.
  QPushButton* swap = Named<QPushButton>(*w.Editor, "LabelEyeDisabled");
  for (auto _ : State) {
    swap->click();
    QApplication::processEvents();
  }
}
BENCHMARK(BM_SwapEyes)->Unit(benchmark::kMillisecond);

// Saving as the program does: the editors and frames read back, both eyes sent as one record.
void BM_SaveRecord(benchmark::State& State) {
  TWorld& w = TWorld::Get();
  w.Open();
  for (auto _ : State) w.Editor->SaveRecord(true);
}
BENCHMARK(BM_SaveRecord)->Unit(benchmark::kMillisecond);

}  // namespace

// The widgets and the server go before the program's exit handlers run (Qt's thread data is gone by then).
int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  TWorld::Instance().reset();
  return 0;
}
