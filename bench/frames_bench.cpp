// Lens frame figures on the real widgets, offscreen: a new fluorescein picture shown in the frame (hand-over of
// the shared picture and profiles, the picture over the core's pixels, overlay, chart and repaint; target 2 ms
// beyond the computation) and a pointer move over the picture (target 1 ms).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <cstdlib>
#include <memory>

#include "ExampleEye.h"
#include "FakeClientServices.h"
#include "UnitClientServices.h"
#include "UnitComputeOrthok.h"
#include "UnitFrameLens.h"
#include "UnitImage.h"
#include "UnitLens.h"
#include "UnitVars.h"
#include "UnitVuskCompute.h"

namespace {

// The maker's mode, so the pointer reading is written; no record open.
struct TBenchServices : FakeClientServices {
  TBenchServices() {
    SetMakerMode(true);
    RecordOpen = false;
  }
};

QApplication& App() {
  static int argc = 1;
  static char name[] = "frames_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QApplication(argc, argv);
  }();
  return *app;
}

class BenchFrame : public TFrameLens {
 public:
  BenchFrame() {
    MainLayout()->addWidget(BuildFluoArea(this, QStringLiteral("ChartA")).Area);
    FinishConstruction();
  }
};

struct TComputed {
  std::vector<std::shared_ptr<const TRgbaImage>> Pictures;
  std::vector<std::shared_ptr<const std::vector<TFluoData>>> Profiles;
};

// Two computed lenses (two diameters), so that every round shows a picture the frame did not show before.
const TComputed& Computed() {
  static const TComputed c = [] {
    if (LensCatalog.Count() == 0) LensCatalog.Load();
    TComputed r;
    for (float diameter : {10.6f, 11.0f}) {
      TValuesIN v = ExampleEye(lmVOKM);
      v.diameter = diameter;
      v.OrthoK.aDiaT = diameter;
      v.KeraAxe = 10;
      TComputeLensOrthok lens(v);
      auto picture = std::make_shared<TRgbaImage>();
      lens.ComputeFluo(128, *picture);
      r.Pictures.push_back(picture);
      r.Profiles.push_back(std::make_shared<const std::vector<TFluoData>>(lens.DatasFluo));
    }
    return r;
  }();
  return c;
}

void BM_ShowNewPicture(benchmark::State& state) {
  App();
  TBenchServices services;
  TClientServicesScope scope(services);
  const TComputed& c = Computed();
  BenchFrame frame;
  frame.resize(760, 420);
  frame.show();
  QApplication::processEvents();
  std::size_t n = 0;
  for (auto _ : state) {
    const std::size_t i = n++ % c.Pictures.size();
    frame.SetImageFluo(c.Pictures[i], "La lentille proposée est calculée d'après la kératométrie.", leNormal);
    frame.UpdateFluoDatas(c.Profiles[i], FluoPointCount(lmVOKM), 10);
    frame.repaint();  // paints now: the picture, its overlay and the chart
  }
}
BENCHMARK(BM_ShowNewPicture)->Unit(benchmark::kMicrosecond);

// Where the time of a new picture goes: part 0 the picture hand-over and its repaint, 1 the profiles with the
// overlay and the series, 2 the same with the chart's repaint, 3 a repaint of the whole frame alone.
void BM_ShowNewPictureParts(benchmark::State& state) {
  App();
  TBenchServices services;
  TClientServicesScope scope(services);
  const TComputed& c = Computed();
  BenchFrame frame;
  frame.resize(760, 420);
  frame.show();
  QApplication::processEvents();
  std::size_t n = 0;
  const int part = int(state.range(0));
  for (auto _ : state) {
    const std::size_t i = n++ % c.Pictures.size();
    if (part == 0) {
      frame.SetImageFluo(c.Pictures[i], "x", leNormal);
      frame.ImageFluo()->repaint();
    } else if (part == 1) {
      frame.UpdateFluoDatas(c.Profiles[i], FluoPointCount(lmVOKM), 10);
    } else if (part == 2) {
      frame.UpdateFluoDatas(c.Profiles[i], FluoPointCount(lmVOKM), 10);
      frame.FirstChart()->repaint();
    } else {
      frame.repaint();
    }
  }
}
BENCHMARK(BM_ShowNewPictureParts)->ArgName("part")->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// A pointer move as the window system delivers it: the event to the picture, the reading and the label.
void BM_PointerMove(benchmark::State& state) {
  App();
  TBenchServices services;
  TClientServicesScope scope(services);
  const TComputed& c = Computed();
  BenchFrame frame;
  frame.resize(760, 420);
  frame.show();
  frame.SetImageFluo(c.Pictures[0], "", leNormal);
  frame.UpdateFluoDatas(c.Profiles[0], FluoPointCount(lmVOKM), 10);
  QApplication::processEvents();
  TFluoPicture* picture = frame.ImageFluo();
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(picture, &enter);
  int step = 0;
  for (auto _ : state) {
    const QPointF at(20 + (step * 7) % 208, 20 + (step * 13) % 208);
    ++step;
    QMouseEvent move(QEvent::MouseMove, at, picture->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(picture, &move);
  }
  state.counters["questions"] = services.IsOstrevaneCalls;
  QApplication::processEvents();  // the label repaints once per frame of the window system, not per move
}
BENCHMARK(BM_PointerMove)->Unit(benchmark::kMicrosecond);

}  // namespace
