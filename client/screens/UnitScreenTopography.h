#pragma once
// Topographies of the screens: the grids a Keratron examination delivers, computed for a conic cornea (an apical
// radius and an eccentricity per principal meridian), so that the keratometry, the lens and the maps shown come
// from the program's own computation.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "UnitDateUtils.h"
#include "UnitEyeValues.h"

struct TConicCornea {
  double FlatRadius = 7.85;   // apical radius of the flat meridian, mm
  double SteepRadius = 7.65;  // of the steep meridian, mm
  int FlatAxis = 10;          // degrees, counter-clockwise from 3 o'clock
  // Eccentricities of the flat and steep meridians; a negative one is an oblate meridian.
  double FlatEccentricity = 0.5;
  double SteepEccentricity = 0.45;
};

// What nights of wear of an orthokeratology lens make of a cornea: its centre flattened out to the treatment
// zone, a steeper ring around it, the periphery as it was.
struct TOrthokTreatment {
  double Flattening = 2.5;      // dioptres, in the treatment zone
  double ZoneRadius = 2.0;      // mm
  double RingSteepening = 1.5;  // dioptres, at the middle of the ring
  double RingRadius = 2.9;      // mm
  double RingWidth = 0.45;      // mm
};

namespace screen_topography {

constexpr double RingSpacing = 0.15;          // mm between two rings
constexpr double DioptreMillimetres = 337.5;  // a power in dioptres is this over its radius in mm

inline TEyeValues Examination(const std::string& Eye, const std::string& LastName, const std::string& FirstName,
                              TDateTime Dob, TDateTime Examined) {
  TEyeValues v;
  v.Source = toKeratron;
  v.Patient.LastName = LastName;
  v.Patient.FirstName = FirstName;
  v.Patient.DOB = Dob;
  v.Patient.Eye = Eye;
  v.Patient2.Date = std::floor(Examined);
  v.Patient2.Time = Examined - std::floor(Examined);
  return v;
}

// The apical radius and the signed square of the eccentricity of semi-meridian K (Euler's theorem for the
// curvature, the shape factor between the two principal ones).
inline void Meridian(const TConicCornea& Cornea, int K, double& R0, double& E2) {
  const auto signedSquare = [](double E) { return E < 0 ? -E * E : E * E; };
  const double phi = (K * 360.0 / SemiMeridianCount - Cornea.FlatAxis) * std::numbers::pi / 180.0;
  const double c2 = std::cos(phi) * std::cos(phi), s2 = 1.0 - c2;
  R0 = 1.0 / (c2 / Cornea.FlatRadius + s2 / Cornea.SteepRadius);
  E2 = c2 * signedSquare(Cornea.FlatEccentricity) + s2 * signedSquare(Cornea.SteepEccentricity);
}

// The instantaneous power of a conic meridian at R mm from the axis.
inline double ConicPower(double R0, double E2, double R) {
  return DioptreMillimetres * R0 * R0 / std::pow(R0 * R0 + E2 * R * R, 1.5);
}

inline void Put(TEyeValues& V, int K, int N, double R, double Height, double Power) {
  const std::size_t cell = std::size_t(RingCount * K + N);
  V.Radius[cell] = std::int32_t(std::lround(R * 100000));
  V.Heights[cell] = std::int32_t(std::lround(Height * 100000));
  V.Iroc[cell] = std::int32_t(std::lround(Power * 100000));
}

}  // namespace screen_topography

// The examination of a cornea of that shape: for each semi-meridian and ring the distance from the axis, the
// sagittal height and the instantaneous power, in 1/100,000 of mm and dioptres; the simulated keratometry as
// the topographer reports it.
inline TEyeValues ConicTopography(const TConicCornea& Cornea, const std::string& Eye, const std::string& LastName,
                                  const std::string& FirstName, TDateTime Dob, TDateTime Examined) {
  using namespace screen_topography;
  TEyeValues v = Examination(Eye, LastName, FirstName, Dob, Examined);
  v.Patient.KFlat = float(DioptreMillimetres / Cornea.FlatRadius);
  v.Patient.KSteep = float(DioptreMillimetres / Cornea.SteepRadius);
  v.Patient.KFlatAxe = Cornea.FlatAxis;
  v.Keratron.KSteepAxe = (Cornea.FlatAxis + 90) % 180;
  for (int k = 0; k < SemiMeridianCount; ++k) {
    double r0 = 0, e2 = 0;
    Meridian(Cornea, k, r0, e2);
    for (int n = 0; n < RingCount; ++n) {
      const double r = n * RingSpacing;
      const double root = r0 * r0 - (1.0 - e2) * r * r;
      if (root <= 0) continue;  // an oblate cornea that does not reach that far: no data
      Put(v, k, n, r, r * r / (r0 + std::sqrt(root)), ConicPower(r0, e2, r));
    }
  }
  return v;
}

// The examination of that cornea after the treatment: along each semi-meridian the power of the conic changed
// by the treatment, and the profile of that power (its slope angle turns by the curvature along the arc), so
// that heights and powers agree.
inline TEyeValues TreatedTopography(const TConicCornea& Cornea, const TOrthokTreatment& Treatment,
                                    const std::string& Eye, const std::string& LastName, const std::string& FirstName,
                                    TDateTime Dob, TDateTime Examined) {
  using namespace screen_topography;
  TEyeValues v = Examination(Eye, LastName, FirstName, Dob, Examined);
  const auto change = [&](double R) {
    // Full flattening in the zone, fading out over 0.6 mm; the ring a bell around its middle.
    const double fade = std::clamp((R - Treatment.ZoneRadius) / 0.6, 0.0, 1.0);
    const double ring = (R - Treatment.RingRadius) / Treatment.RingWidth;
    return -Treatment.Flattening * 0.5 * (1 + std::cos(fade * std::numbers::pi)) +
           Treatment.RingSteepening * std::exp(-ring * ring);
  };
  constexpr double Step = 0.0005;  // mm of arc
  for (int k = 0; k < SemiMeridianCount; ++k) {
    double r0 = 0, e2 = 0;
    Meridian(Cornea, k, r0, e2);
    double r = 0, z = 0, slope = 0;
    for (int n = 0; n < RingCount; ++n) {
      const double ring = n * RingSpacing;
      while (r < ring) {
        const double power = ConicPower(r0, e2, r) + change(r);
        slope += power / DioptreMillimetres * Step;
        r += std::cos(slope) * Step;
        z += std::sin(slope) * Step;
      }
      Put(v, k, n, r, z, ConicPower(r0, e2, r) + change(r));
    }
  }
  return v;
}
