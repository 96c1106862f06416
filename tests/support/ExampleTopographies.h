#pragma once
// Topographies of the tests, the benches and the screens program: the grids an examination delivers for a conic
// cornea (an apical radius and an eccentricity per principal meridian) before and after an orthokeratology
// treatment, a small Medmont examination of the suite's wearer, and one whose every field holds a value of its own.
#include <memory>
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

// The examination of a cornea of that shape: for each semi-meridian and ring the distance from the axis, the
// sagittal height and the instantaneous power, in 1/100,000 of mm and dioptres; the simulated keratometry as
// the topographer reports it.
TEyeValues ConicTopography(const TConicCornea& Cornea, const std::string& Eye, const std::string& LastName,
                           const std::string& FirstName, TDateTime Dob, TDateTime Examined);

// The examination of that cornea after the treatment: along each semi-meridian the power of the conic changed
// by the treatment, and the profile of that power (its slope angle turns by the curvature along the arc), so
// that heights and powers agree.
TEyeValues TreatedTopography(const TConicCornea& Cornea, const TOrthokTreatment& Treatment, const std::string& Eye,
                             const std::string& LastName, const std::string& FirstName, TDateTime Dob,
                             TDateTime Examined);

// A topography of the tests: a Medmont examination of the wearer (its keratometry is in the record) with small grids.
TEyeValues MedmontTopography(const std::string& Eye, const std::string& LastName = "Bernard",
                             const std::string& FirstName = "Lucie");

// A topography whose every field holds a value of its own, for round trips and copies.
std::unique_ptr<TEyeValues> MakePatternedTopography(TTopographs Source);
