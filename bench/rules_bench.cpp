// Speed of the fitting rules after one keystroke: the parameter refresh, the validity check and the picture
// run of an orthokeratology first lens and of a rigid first lens, as the record editor runs them.

#include <benchmark/benchmark.h>

#include "UnitChangeSender.h"
#include "FakeClientServices.h"
#include "UnitClientServices.h"
#include "UnitComputeTypes.h"
#include "UnitEyeData.h"
#include "UnitImage.h"
#include "UnitLens.h"

namespace {

void Measured(TEyeData& Eye, TModel Model) {
  Eye.SetDataInteger("model_id", Model);
  Eye.RefraSPH = -2.5F;
  Eye.RefraCYL = -0.5F;
  Eye.RefraAXE = 180;
  Eye.KeraKf = 7.8F;
  Eye.KeraKs = 7.65F;
  Eye.KeraAxe = 5;
  Eye.KeraEf = 0.5F;
  Eye.KeraEs = 0.55F;
  Eye.BioDHIV = 11.8F;
  Eye.UpdateAdjustKeratometry(true);
}

// One keystroke in the sphere editor of the record editor, and what the record editor runs after it.
// With Picture False, only the refresh and the validity check: the share of the rules themselves.
void Keystroke(benchmark::State& State, TModel Model, bool Picture = true) {
  LensCatalog.Load();
  FakeClientServices services;
  TClientServicesScope scope(services);
  TEyeData eye;
  Measured(eye, Model);
  const TChangeSender sender = TChangeSender::Control("NbRefraSPH");
  float sphere = -2.5F;
  for (auto _ : State) {
    sphere = sphere < -3 ? -2.5F : sphere - 0.25F;
    eye.RefraSPH = sphere;
    eye.RefreshParameters(sender, false, false, false);
    benchmark::DoNotOptimize(eye.IsLensValid());
    if (Picture) eye.ComputeFluoOrResults(cmFluoImg, false);
  }
}

void BM_OrthoKFirstLensKeystroke(benchmark::State& State) { Keystroke(State, lmVOKM); }
void BM_RigidFirstLensKeystroke(benchmark::State& State) { Keystroke(State, lmJovASXL); }
void BM_OrthoKFirstLensRulesOnly(benchmark::State& State) { Keystroke(State, lmVOKM, false); }
void BM_RigidFirstLensRulesOnly(benchmark::State& State) { Keystroke(State, lmJovASXL, false); }

}  // namespace

BENCHMARK(BM_OrthoKFirstLensKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RigidFirstLensKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrthoKFirstLensRulesOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RigidFirstLensRulesOnly)->Unit(benchmark::kMicrosecond);
