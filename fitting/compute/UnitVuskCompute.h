#pragma once
// The lens computation engine's shared part: the base class of the three lens families, the drivers that run a
// family once or over every meridian, and the renderer of the simulated fluorescein picture.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "UnitCommonTypes.h"
#include "UnitComputeTypes.h"
#include "UnitImage.h"
#include "UnitVars.h"

// Side of the fluorescein picture, pixels.
constexpr int FluoImageSize = 496;

// The computation could not produce a sound result (a search that cannot reach its target, a square root of a
// negative number, a division by zero, a value that was not entered). Its message is the translated
// "UnhandledException" and "ErrorLensCalculus".
class ELensCalculusError : public std::runtime_error {
 public:
  ELensCalculusError();

 protected:
  explicit ELensCalculusError(const std::string& Message) : std::runtime_error(Message) {}
};

// The lens has no simulation rule (a rigid model or diameter the layout tables do not cover): the caller shows
// this text ("CalculationImpossible") instead of a picture.
class ELensSimulationImpossible : public ELensCalculusError {
 public:
  ELensSimulationImpossible();
};

class TComputeLens {
 public:
  // Takes its own copy of the input and rounds diameter, MA, CR, CE, Sph, CRs, CEs and Cyl to 6 decimals. The
  // model's family and sub-type are read from LensCatalog once, here.
  explicit TComputeLens(const TValuesIN& ValuesIN);
  virtual ~TComputeLens() = default;
  TComputeLens(const TComputeLens&) = delete;
  TComputeLens& operator=(const TComputeLens&) = delete;

  // Lens parameters for the meridian FValuesIN.MA.
  virtual void ComputeData(bool Trace) = 0;
  // FDataGraph for the meridian FValuesIN.MA.
  virtual void ComputeGraphData(bool Trace) = 0;

  // Parameters and profile of one meridian (degrees).
  void ComputeOnce(std::int32_t MA);
  // Parameters of the N meridians i * 180 / N; no profile.
  void Compute(std::int32_t N);
  // Works out Rigid.AppliedDiffTLT, the lift of a lens over its deepest contact at meridians 0 and 90.
  void ComputeDiffTLT();
  // Profiles of 2 * NbValues semi-meridians into DatasFluo and the 496 x 496 picture into Bmp.
  void ComputeFluo(std::int32_t NbValues, TRgbaImage& Bmp);

  const TDataGraph& DataGraph() const { return FDataGraph; }
  const TValuesIN& ValuesIN() const { return FValuesIN; }

  // The profiles of every semi-meridian after ComputeFluo.
  std::vector<TFluoData> DatasFluo;
  // Gates the diagnostic trace only (which records nothing).
  bool CodeSiteEnabled = true;

 protected:
  TDataGraph FDataGraph;
  TValuesIN FValuesIN;
  std::uint8_t FLensType = 255;  // 0 rigid, 1 soft, 2 orthokeratology, 255 unknown
  TLensSubType FLensSubType = lstUnknown;

  static void RoundTo1Decimal(float& Value);
  static void RoundTo6Decimals(float& Value);

 private:
  void RenderFluoImage(TRgbaImage& Bmp, const std::vector<TFluoData>& Datas, std::int32_t KeraAxe, int NbPoints,
                       std::int32_t NbValues) const;
};

// The pair of 1-based point numbers whose abscissae enclose Radius: (k, k + 1) for the points of index k - 1
// and k. A radius equal to a point's abscissa gives that point twice; a radius beyond the last point, (36, 36).
std::pair<int, int> FindProfileBracket(const TFluoData& Data, float Radius);
// Value of a profile at a radius: the point's own value or the linear interpolation between the bracket.
float ProfileValueAt(const TFluoData& Data, float Radius);
// Colour of one cell of the picture from its tear-layer thickness (µm): blue where the lens presses (full at
// 10 µm), green where it clears, black at 0. FluoColor reads a palette built once from FluoColorDirect, which
// converts hue, saturation and lightness for every call.
TAlphaColor FluoColor(float Thickness);
TAlphaColor FluoColorDirect(float Thickness);
// Builds the tables every picture reads (the order and angles of its pixels, the palette) and touches the memory
// of the first pictures, some 50 ms of work, on a thread of its own, and starts the second thread every picture
// draws with, so that the first picture need not: the client calls it at start-up. A picture asked for before they are
// ready waits for them; without the call, the first picture builds them. Later calls do nothing.
void PrepareFluoPicture();
// Drops those tables, so that tests and benchmarks can see a picture drawn before they exist (a build still
// running is waited for).
void DiscardFluoPictureTables();
// Number of profile points the picture uses for a model: 31 (type M), 36 (type H), 26 otherwise.
int FluoPointCount(TModel Model);
