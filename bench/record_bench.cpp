// Record editor figures on the real widgets offscreen against the real server of build/dist: opening a record
// (GetWearerRecord, record JSON, Init, first picture; target 150 ms), a keystroke to the repainted picture
// (target 16 ms) and swapping eyes (target 50 ms). The lens frames are the tests' stand-in frames with the
// picture area of the frame base.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <memory>

#include "ClientCoreTestSupport.h"
#include "EditNumerique.h"
#include "ServerProcess.h"
#include "StandInFrames.h"
#include "UnitAdvisorPreferences.h"
#include "UnitClientModuleVusk.h"
#include "UnitConfig.h"
#include "UnitFrameRecord.h"
#include "UnitLens.h"
#include "UnitMaterials.h"
#include "UnitWidgetTags.h"

namespace {

struct TWorld {
  TTempDir Home;
  std::unique_ptr<TServerProcess> Server;
  TClientModuleVusk Module;
  TStandInFramesScope Frames;
  std::unique_ptr<TFrameRecord> Editor;
  int UserId = 0, WearerId = 0, RecordId = 0;

  TWorld() {
    Server = std::make_unique<TServerProcess>(Home.Path);
    Server->Start();
    if (!Server->WaitReady()) std::abort();
    Module.DSRestConnection1.Host = "127.0.0.1";
    Module.DSRestConnection1.Port = Server->Port();
    Module.DSRestConnection1.Key = Server->Key();
    ClientModuleVusk = &Module;
    Config().SetInstallation(TPartnerInstallation{});
    LensCatalog.Load();
    BuildMaterialsTable();
    AdvisorPreferences.Load(std::string());
    AdvisorPreferences.Topograph = 3;
    AdvisorPreferences.PreferedLensVOKMyopia = 31;
    nlohmann::ordered_json user = {{"id", 0}, {"firstname", "Anne"}, {"lastname", "Martin"}, {"preferences", ""}};
    Module.AddOrUpdateUser(user);
    UserId = user["id"].get<int>();
    nlohmann::ordered_json wearer = {{"id", 0},
                                     {"advisor_id", UserId},
                                     {"wearer_firstname", "Lucie"},
                                     {"wearer_lastname", "Bernard"},
                                     {"wearer_birthdate", "1990-04-05"}};
    Module.AddOrUpdateWearer(wearer);
    WearerId = wearer["id"].get<int>();
    Editor = std::make_unique<TFrameRecord>();
    Editor->resize(1400, 900);
    Editor->show();
    QApplication::setActiveWindow(Editor.get());
    (void)QTest::qWaitForWindowActive(Editor.get());
    // A record with a first ortho-k lens on both eyes.
    Editor->Init(WearerId, 0, UserId, 1);
    RecordId = Editor->GetEyeEnabled()->RecordId;
    for (int eye = 0; eye < 2; ++eye) {
      Type(Editor->NbRefraSPH, "-3");
      Type(Editor->NbKeraKf, "7.8");
      Type(Editor->NbKeraAxe, "10");
      Type(Editor->NbKeraKs, "7.65");
      Type(Editor->NbKeraEf, "0.55");
      Type(Editor->NbKeraEs, "0.45");
      Editor->ComboBoxTypes->setCurrentIndex(Editor->ComboBoxTypes->findData(2, WidgetTags::TagRole));
      Editor->LabelEyeDisabled->click();
    }
    Editor->SaveRecord(true);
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

void BM_OpenRecord(benchmark::State& State) {
  TWorld& w = TWorld::Get();
  for (auto _ : State) {
    w.Editor->Init(w.WearerId, w.RecordId, w.UserId, 1);
    QApplication::processEvents();
  }
}
BENCHMARK(BM_OpenRecord)->Unit(benchmark::kMillisecond);

void BM_KeystrokeToPicture(benchmark::State& State) {
  TWorld& w = TWorld::Get();
  w.Editor->Init(w.WearerId, w.RecordId, w.UserId, 1);
  bool flip = false;
  for (auto _ : State) {
    TWorld::Type(w.Editor->NbKeraKs, flip ? "7.65" : "7.60");
    flip = !flip;
    w.Editor->repaint();
  }
}
BENCHMARK(BM_KeystrokeToPicture)->Unit(benchmark::kMillisecond);

void BM_SwapEyes(benchmark::State& State) {
  TWorld& w = TWorld::Get();
  w.Editor->Init(w.WearerId, w.RecordId, w.UserId, 1);
  for (auto _ : State) {
    w.Editor->LabelEyeDisabled->click();
    w.Editor->repaint();
  }
}
BENCHMARK(BM_SwapEyes)->Unit(benchmark::kMillisecond);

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
