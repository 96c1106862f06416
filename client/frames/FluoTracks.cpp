/*
 * Shows clearances on integer sliders by scaling each float value to whole slider units and back.
 * Three such tracks share one caption and one value label, and ShowRegion switches the visible
 * track together with both texts. ByName gives callers access to a track whether or not it is
 * visible.
 */
#include "FluoTracks.h"

#include <QLabel>
#include <QString>

#include <algorithm>
#include <cmath>

#include "UnitCaptions.h"
#include "UnitCommonTypes.h"
#include "UnitFrameLens.h"

// Bounds and ticks become slider units: with Scale 100, the range -0.4..0.4 is -40..40 and a
// frequency of 0.05 is 5 units. Rounding, not truncating, keeps float error from losing a unit.
TFloatTrackBar::TFloatTrackBar(float Min, float Max, float Frequency, int Scale, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), FScale(Scale) {
  setRange(int(std::lround(Min * float(Scale))), int(std::lround(Max * float(Scale))));
  setTickInterval(int(std::lround(Frequency * float(Scale))));
  setTickPosition(QSlider::TicksBelow);
  // A frequency below half a unit would round to 0 and leave the arrow keys without effect, hence
  // the minimum of 1.
  setSingleStep(std::max(1, int(std::lround(Frequency * float(Scale)))));
  setPageStep(singleStep());
}

// NaN goes to 0 because a slider has no empty position. Other values round to the nearest unit,
// not to a tick: 0.13 at Scale 100 becomes 13. QSlider clamps what lies outside the range.
void TFloatTrackBar::SetValue(float Value) {
  setValue(std::isnan(Value) ? 0 : int(std::lround(Value * float(FScale))));
}

TFluoTracks TFluoTracks::Build(QWidget* Parent, float CentralRange, const QString& NoValue) {
  TFluoTracks t;
  const auto track = [Parent](const char* Name, float Range, float Step, int Scale) {
    auto* b = new TFloatTrackBar(-Range, Range, Step, Scale, Parent);
    b->setObjectName(QString::fromLatin1(Name));
    return b;
  };
  t.Central = track("TrackBarFluoAnalysisCentral", CentralRange, 8, 1);
  t.PeripheralFlat = track("TrackBarFluoAnalysisPeripheralFlat", 0.4f, 0.05f, 100);
  t.PeripheralSteep = track("TrackBarFluoAnalysisPeripheralSteep", 0.4f, 0.05f, 100);
  // The edge tracks start hidden to match the central caption set below.
  t.PeripheralFlat->hide();
  t.PeripheralSteep->hide();
  t.LabelRegion = new QLabel(Parent);
  t.LabelRegion->setObjectName(QStringLiteral("LabelFluoAnalysisRegion"));
  SetCaption(t.LabelRegion, "AnalysisCentralFluo");
  t.LabelValue = new QLabel(NoValue, Parent);
  t.LabelValue->setObjectName(QStringLiteral("LabelFluoAnalysisValue"));
  return t;
}

TFloatTrackBar* TFluoTracks::ByName(const std::string& Name) const {
  if (Name == "Central") return Central;
  if (Name == "PeripheralFlat") return PeripheralFlat;
  if (Name == "PeripheralSteep") return PeripheralSteep;
  throw EBadDataNameException();
}

QString TFluoTracks::ValueText(const TFloatTrackBar* Track) const {
  if (Track == Central) return QString::number(RoundHalfEven(Central->Value())) + QStringLiteral(" µm");
  return MmValueToString(Track->Value());
}

void TFluoTracks::ShowRegion(TFluoRegion Region) const {
  const bool flat = Region == TFluoRegion::EdgeClearance || Region == TFluoRegion::EdgeClearanceFlat;
  Central->setVisible(Region == TFluoRegion::Central);
  PeripheralFlat->setVisible(flat);
  PeripheralSteep->setVisible(Region == TFluoRegion::EdgeClearanceSteep);
  // The whole edge is tested before flat, because flat is true for it as well and would give it
  // the flat edge's caption.
  const char* key = Region == TFluoRegion::Central         ? "AnalysisCentralFluo"
                    : Region == TFluoRegion::EdgeClearance ? "AnalysisEdgeClearance"
                    : flat                                 ? "AnalysisEdgeClearanceFlat"
                                                           : "AnalysisEdgeClearanceSteep";
  SetCaption(LabelRegion, key);
  LabelValue->setText(ValueText(Region == TFluoRegion::Central ? Central : flat ? PeripheralFlat : PeripheralSteep));
}
