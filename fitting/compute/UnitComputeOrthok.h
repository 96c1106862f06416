#pragma once
// Orthokeratology lens: the lens parameters K, M, P of both meridians and the design cornea, and the tear-layer
// profile of the lens laid on the cornea.

#include <array>
#include <cstdint>
#include <string>

#include "UnitVuskCompute.h"

// Results of one orthokeratology computation.
struct TDataOrthoK {
  float ZK = 0;           // K of the flat meridian: back optic-zone radius minus 0.6 mm
  float ZM = 0;           // M: refractive value of the design, dioptres
  float ZP = 0;           // P of the flat meridian (peripheral radii P + 0.45 and P + 0.15)
  float ZKs = 0;          // K of the steep meridian
  float Zc = 0;           // toric difference of M between the meridians, dioptres; 0 for the spherical geometry
  float ZPs = 0;          // P of the steep meridian
  float DiaT = 0;         // total diameter, the input's
  float DiaZoResult = 0;  // optic-zone diameter at the meridian, set by the profile
  float DiaZOHMes = 0;
  float DiaZOVMes = 0;
  float Sph = 0;         // not computed
  float Ep = 0;          // not computed
  float DiffFleche = 0;  // first lens: steep minus flat sagittal depth at chord 8 mm, µm
  std::int32_t AxeOpt = 0;
  std::uint8_t GeomSuggest = 0;       // 0 toric, 1 spherical
  float dCR = 0, dCRs = 0, dCRx = 0;  // design cornea: apical radius along flat, steep and computed meridian
  float dCE = 0, dCEs = 0, dCEx = 0;  // design cornea: signed eccentricity along the same meridians
  float dSph = 0;                     // design sphere
  float dCyl = 0;                     // design cylinder

  // 6.6 + 0.12 x dSph on the 0.1 step; GetDiaZOV the same with dSph + dCyl.
  float GetDiaZOH() const;
  float GetDiaZOV() const;
  // Tracing text of the main results.
  std::string AsText(const std::string& Separator) const;
  // "Suggéré: Torique" or "Suggéré: Sphérique"; empty for other values.
  std::string GeomSuggestedAsText() const;
};

// Working values that the parameter computation leaves for the profile of the same object. One computation
// object (one eye, one run) owns its own set, so nothing crosses from one eye or record to another.
struct TOrthoKState {
  std::array<float, 6> ZoneTLT{};  // target tear-layer steps at the zone edges, µm
  // Reference cornea and refraction: measured for a first lens, implied by the uncorrected worn lens for a
  // follow-up.
  float CR0 = 0, CRs0 = 0, CE0 = 0, CEs0 = 0, Sph0 = 0, Cyl0 = 0;
  float OZH = 0, OZV = 0;  // optic-zone diameter along the flat and the steep meridian
  // Corrected cornea of the flat and steep meridian and along the computed one.
  float FitCR = 0, FitCRs = 0, FitCE = 0, FitCEs = 0, FitCRx = 0, FitCEx = 0;
  // Design cornea, as in TDataOrthoK.
  float dCR = 0, dCRs = 0, dCRx = 0, dCE = 0, dCEs = 0, dCEx = 0, dSph = 0, dCyl = 0;
  float SagDiff = 0;  // corrected minus reference corneal depth at the optic-zone edge, µm
};

class TComputeLensOrthok : public TComputeLens {
 public:
  explicit TComputeLensOrthok(const TValuesIN& ValuesIN);

  void ComputeData(bool Trace) override;
  void ComputeGraphData(bool Trace) override;

  const TDataOrthoK& DataOrthoK() const { return FDataOrthoK; }
  const TOrthoKState& State() const { return FState; }

 private:
  bool IsTypeH() const;

  TDataOrthoK FDataOrthoK;
  TOrthoKState FState;
  bool FDebug = false;
};

// The suggested geometry of a first lens from its sagittal depth difference (µm): spherical (1) below 28 µm,
// toric (0) from 28 µm.
std::uint8_t GeomSuggestFromDiffFleche(float DiffFleche);
