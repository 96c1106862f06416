#pragma once
// Frames and services shared by the frame tests: a first-lens and a follow-up frame made of the base's own
// picture area, and client services whose user mode a test chooses.

#include "EditNumerique.h"
#include "FakeClientServices.h"
#include "FluoProfileFixtures.h"
#include "UnitClientServices.h"
#include "UnitComputeTypes.h"
#include "UnitFrameLens.h"
#include "UnitVars.h"

#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

inline constexpr float NaNf = std::numeric_limits<float>::quiet_NaN();

// The optician's mode unless a test sets another; no record open.
struct TestServices : FakeClientServices {
  TestServices() { RecordOpen = false; }
};

// A first-lens frame with the picture area and a few result editors.
class TestFirstFrame : public TFrameLens {
 public:
  TFluoArea Fluo;
  explicit TestFirstFrame(QWidget* parent = nullptr) : TFrameLens(parent) {
    Fluo = BuildFluoArea(this, QStringLiteral("ChartA"));
    MainLayout()->addWidget(Fluo.Area);
    for (const char* name : {"EditCZ", "EDITM", "EditCZ1", "EditM2", "EditDiameter"}) {
      auto* e = new TEditNumeric(this);
      e->setObjectName(QString::fromLatin1(name));
      e->SetDecimals(2);
      e->SetLowMaxBound(-100);
      e->SetHighMaxBound(100);
      MainLayout()->addWidget(e);
    }
    FinishConstruction();
  }
  std::vector<std::string> Orders;
  void OnWarningOrder(const std::string& Text) override { Orders.push_back(Text); }
};

// A follow-up frame: the acuity area is in use.
class TestFollowUpFrame : public TFrameLens, public IOther {
 public:
  explicit TestFollowUpFrame(QWidget* parent = nullptr) : TFrameLens(parent) { FinishConstruction(); }
  using TFrameLens::ComboAVVLM;
  using TFrameLens::ComboScaleVL;
  using TFrameLens::ComboVLM;
  using TFrameLens::EditNumericSph;
};

// The pointer brought onto Pos of W as a practitioner's hand brings it: W's window exposed on the screen, and the
// pointer coming from a neighbouring point (one already resting at Pos since an earlier test sends no move).
inline bool PointAt(QWidget* W, QPoint Pos) {
  if (!QTest::qWaitForWindowExposed(W->window())) return false;
  QTest::mouseMove(W, Pos + QPoint(1, 1));
  QTest::mouseMove(W, Pos);
  return true;
}
