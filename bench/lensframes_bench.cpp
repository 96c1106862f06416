// A keystroke in a lens frame to the repainted picture, through the whole change flow on the real widgets,
// offscreen (target 16 ms, one frame): the new total diameter of a first orthokeratology lens leaves its editor,
// the eye takes it, the fitting rules and the validity check run, the fluorescein picture is computed and
// handed to the frame, the named values go back into the frame, and the frame paints.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include "EditNumerique.h"
#include "UnitChangeSender.h"
#include "FakeClientServices.h"
#include "UnitClientServices.h"
#include "UnitComputeTypes.h"
#include "UnitDialogs.h"
#include "UnitEyeData.h"
#include "UnitEyeDataCompute.h"
#include "UnitImage.h"
#include "UnitLens.h"
#include "UnitOrthokFirst.h"
#include "UnitRigidFlexibleFirst.h"

namespace {

constexpr float NaNf = std::numeric_limits<float>::quiet_NaN();

QApplication& App() {
  static int argc = 1;
  static char name[] = "lensframes_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QApplication(argc, argv);
  }();
  return *app;
}

class BenchRecord : public IEyeRecordServices {
 public:
  TFrameLens* Frame = nullptr;
  void SetImageFluo(std::shared_ptr<const TRgbaImage> Picture, const std::string& Text, TLevel Level) override {
    if (Frame) Frame->SetImageFluo(std::move(Picture), Text, Level);
  }
  void UpdateFluoDatas(std::shared_ptr<const std::vector<TFluoData>> FluoDatas, std::int32_t Points,
                       std::int32_t KeraAxe) override {
    if (Frame) Frame->UpdateFluoDatas(std::move(FluoDatas), Points, KeraAxe);
  }
};

class SilentDialogs : public IDialogs {
 public:
  void ShowMessage(const std::string&, TMsgDlgType) override {}
  bool AskYesNo(const std::string&) override { return false; }
};

void Measure(TEyeData& e, TModel Model) {
  e.SetDataInteger("model_id", Model);
  e.RefraSPH = -2.5F;
  e.RefraCYL = -0.5F;
  e.RefraAXE = 180;
  e.KeraKf = 7.8F;
  e.KeraKs = 7.65F;
  e.KeraAxe = 5;
  e.KeraEf = 0.5F;
  e.KeraEs = 0.55F;
  e.BioDHIV = 11.8F;
  e.UpdateAdjustKeratometry(true);
  e.RefreshParameters(TChangeSender::Control("ComboBoxModels", false, true), true, false, false);
}

// The controller's flow after a change of the frame.
void Flow(TFrameLens& Frame, TEyeData& Eye, QObject* Sender) {
  Eye.RefreshParameters(TChangeSender::Control(Sender->objectName().toStdString()), false, false, false);
  Eye.IsLensValid();
  try {
    Eye.ComputeFluoOrResults(cmFluoImg, false);
  } catch (const EAbort&) {
  }
  Frame.SetOnChangeEnabled(false);
  if (Eye.IsOrthoK())
    for (const char* key : {"CZ", "M", "A", "PZ", "CZs", "PZs"}) Frame.SetResults(key, Eye.GetDataFloat(key, NaNf));
  Frame.FillFrame();
  Frame.SetOnChangeEnabled(true);
}

template <class TFrame>
void Keystrokes(benchmark::State& state, TModel Model, TEditNumeric* (*Editor)(TFrame&), float A, float B) {
  App();
  LensCatalog.Load();
  FakeClientServices services;
  BenchRecord record;
  services.Record = &record;
  TClientServicesScope scope(services);
  auto previous = SetDialogs(std::make_shared<SilentDialogs>());
  TEyeData eye;
  const TFixedEyes eyes(&eye);
  Measure(eye, Model);
  {
    TFrame frame;
    frame.SetEyeSource(&eyes);
    record.Frame = &frame;
    frame.SetOnLensValueChange([&](QObject* Sender) { Flow(frame, eye, Sender); });
    frame.SetModel(Model);
    frame.SetParametersSettings(Model);
    frame.resize(780, 640);
    frame.show();
    QApplication::processEvents();
    TEditNumeric* editor = Editor(frame);
    bool flip = false;
    for (auto _ : state) {
      editor->SetValue(flip ? A : B);
      flip = !flip;
      emit editor->Change();  // the practitioner leaves the editor
      frame.repaint();        // paints now: the picture, its overlay and the chart
    }
  }
  SetDialogs(previous);
}

void BM_OrthokFirstDiameterKeystroke(benchmark::State& state) {
  Keystrokes<TFrameOrthokFirst>(
      state, lmVOKM, [](TFrameOrthokFirst& f) { return f.EditNumericDiameterA; }, 10.8F, 11.0F);
}
BENCHMARK(BM_OrthokFirstDiameterKeystroke)->Unit(benchmark::kMillisecond);

void BM_RigidFirstBaseCurveKeystroke(benchmark::State& state) {
  Keystrokes<TFrameRigidFlexibleFirst>(
      state, lmJovASXL, [](TFrameRigidFlexibleFirst& f) { return f.P.Editr0; }, 7.75F, 7.85F);
}
BENCHMARK(BM_RigidFirstBaseCurveKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
