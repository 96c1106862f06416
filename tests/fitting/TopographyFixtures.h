/*
 * Builds a filled topography on the heap and hands its ownership to the caller. Values differ
 * between neighbouring fields and between grids, so a swapped, shifted or dropped field shows up
 * in a comparison. Tests may overwrite single fields afterwards to reach a special case.
 */
#pragma once
// A topography whose every field holds a value of its own, for round trips and copies.

#include "UnitEyeValues.h"

#include <memory>

inline std::unique_ptr<TEyeValues> MakePatternedTopography(TTopographs Source) {
  auto v = std::make_unique<TEyeValues>();
  v->Source = Source;
  for (int k = 0; k < 256; ++k) v->Pupille[k] = 1000 + k;
  v->Chem = "/opt/Tomey/Tms/NewExams/101";
  TPatient& p = v->Patient;
  // The ampersand, angle brackets, quotes and accented letters check that text is escaped and
  // encoded properly on its way through XML.
  p.LastName = "Dupont & Fils <Hélène>";
  p.FirstName = "Zoë \"Jo\"";
  p.DOB = EncodeDate(1975, 4, 23);
  p.SEX = 1;
  p.ID = "ID-42";
  p.Address = "3, rue des Lilas";
  p.City = "Besançon";
  p.ZipCode = "25000";
  p.Phone = "+33 3 81 00 00 00";
  p.Remarks = "œil sec; suivi > 6 mois";
  p.Eye = "OS";
  p.KFlat = 43.25f;
  p.KSteep = 44.125f;
  p.KFlatAxe = 172;
  p.EFlat = 0.55f;
  p.ESteep = -0.125f;
  p.ScanningCentre = {0.1f, 0.2f};
  p.PupilCentre = {0.5f, -0.25f};
  p.MovementScore = 7;
  p.DistanceScore = 0.75f;
  p.CenteringScore = 0.5f;
  p.ApexDistance = 12.5f;
  // Each zone starts 10 higher: 1.1 to 1.8, then 11.1 to 11.8, then 21.1 to 21.8.
  float base = 1;
  for (TZoneKeratometrics* z : {&p.ZoneKeratometrics3mm, &p.ZoneKeratometrics5mm, &p.ZoneKeratometrics7mm}) {
    *z = {base + 0.1f, base + 0.2f, base + 0.3f, base + 0.4f, base + 0.5f, base + 0.6f, base + 0.7f, base + 0.8f};
    base += 10;
  }
  TPatient2& e = v->Patient2;
  e.Exam = 101;
  e.Date = EncodeDateTime(2024, 5, 6, 14, 7, 0, 0);
  e.Time = EncodeTime(14, 7, 30, 0);
  e.VerTms = "4.1.2";
  e.VerDll = "2.0";
  e.RateTms1 = 11;
  e.RateTms2 = 12;
  e.RateTms3 = 13;
  e.RateTms2N = 14;
  e.PupState = 2;
  e.PupRadius = 1.75f;
  e.PupilX = -0.125f;
  e.PupilY = 0.0625f;
  e.PupilD = 3.5f;
  v->Patient3.RateTms4 = 99;
  float* stats = &v->Stats.simk1;
  for (int i = 0; i < 20; ++i) stats[i] = 40 + i * 0.25f;
  v->Crc = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  TBlocks* grids[6] = {&v->Heights, &v->Radius, &v->Pow, &v->Iroc, &v->Dio, &v->Rng};
  // Cell 10 of Radius, the second grid, is -2000010, because 10 % 7 is 3. With 8704 cells, fewer
  // than the 1000000 between grids, no two grids share a value.
  for (int g = 0; g < 6; ++g)
    for (int i = 0; i < 8704; ++i) (*grids[g])[i] = (i % 7 == 3 ? -1 : 1) * ((g + 1) * 1000000 + i);
  v->Keratron.KSteepAxe = 82;
  v->Keratron.Xc = 0.25f;
  v->Keratron.Yc = -0.5f;
  v->Keratron.XPu = 0.125f;
  v->Keratron.YPu = 0.375f;
  v->Keratron.RPu = 2.5f;
  return v;
}
