#pragma once
// The observed fluorescein pattern of a follow-up frame (rigid or orthokeratology): a track bar for the central
// clearance in microns and one for each edge clearance in millimetres, of which the one of the region picked on
// the picture shows, with the region's caption and the track's value above them.

#include <QSlider>

#include <array>
#include <string>

#include "FluoChartGeometry.h"

class QLabel;
class QString;
class QWidget;

// A track bar of a float value: a slider over whole multiples of 1 / Scale.
class TFloatTrackBar : public QSlider {
  Q_OBJECT
 public:
  TFloatTrackBar(float Min, float Max, float Frequency, int Scale, QWidget* parent = nullptr);
  float Value() const { return float(value()) / float(FScale); }
  void SetValue(float Value);

 private:
  int FScale;
};

struct TFluoTracks {
  TFloatTrackBar* Central = nullptr;
  TFloatTrackBar* PeripheralFlat = nullptr;
  TFloatTrackBar* PeripheralSteep = nullptr;
  QLabel* LabelRegion = nullptr;
  QLabel* LabelValue = nullptr;

  // Made inside Parent, for the caller to place: the central track over -CentralRange..CentralRange in steps
  // of 8 µm, the edge tracks over -0.4..0.4 mm in steps of 0.05 and hidden; the central region's caption and
  // NoValue as the value.
  static TFluoTracks Build(QWidget* Parent, float CentralRange, const QString& NoValue);
  std::array<TFloatTrackBar*, 3> All() const { return {Central, PeripheralFlat, PeripheralSteep}; }
  // The track of a fluorescein analysis name; EBadDataNameException for another name.
  TFloatTrackBar* ByName(const std::string& Name) const;
  // The value text of a track: whole microns for the central one, millimetres for the edges.
  QString ValueText(const TFloatTrackBar* Track) const;
  // Shows the track of the region (the flat edge's for the whole edge) with its caption and value.
  void ShowRegion(TFluoRegion Region) const;
};
