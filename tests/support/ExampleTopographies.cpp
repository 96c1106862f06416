/*
 * Computes topographies from formulas and fixed patterns, so tests need no recorded examinations.
 * The conic and the treated cornea share one path: Examination fills the record's head, Meridian
 * gives the shape of each semi-meridian, ConicPower its power, and Put stores each ring as scaled
 * integers. They differ in the height, which is a closed formula for the plain conic and a
 * step-by-step integration for the treated one. The two remaining builders skip these helpers and
 * write their values directly.
 */
#include "ExampleTopographies.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double RingSpacing = 0.15;          // mm between two rings
constexpr double DioptreMillimetres = 337.5;  // a power in dioptres is this over its radius in mm

TEyeValues Examination(const std::string& Eye, const std::string& LastName, const std::string& FirstName, TDateTime Dob,
                       TDateTime Examined) {
  TEyeValues v;
  v.Source = toKeratron;
  v.Patient.LastName = LastName;
  v.Patient.FirstName = FirstName;
  v.Patient.DOB = Dob;
  v.Patient.Eye = Eye;
  // A TDateTime counts days, with the time of day as the fraction: 45000.75 is split into Date
  // 45000 and Time 0.75, which is 18:00.
  v.Patient2.Date = std::floor(Examined);
  v.Patient2.Time = Examined - std::floor(Examined);
  return v;
}

// The apical radius and the signed square of the eccentricity of semi-meridian K (Euler's theorem for the
// curvature, the shape factor between the two principal ones).
void Meridian(const TConicCornea& Cornea, int K, double& R0, double& E2) {
  // Keeps the sign that squaring would lose: 0.5 gives 0.25, and the oblate -0.5 gives -0.25.
  const auto signedSquare = [](double E) { return E < 0 ? -E * E : E * E; };
  const double phi = (K * 360.0 / SemiMeridianCount - Cornea.FlatAxis) * std::numbers::pi / 180.0;
  const double c2 = std::cos(phi) * std::cos(phi), s2 = 1.0 - c2;
  // Curvatures are blended, not radii. On the flat axis c2 is 1 and R0 is FlatRadius; at 90
  // degrees from it R0 is SteepRadius. Halfway between 7.85 and 7.65 the result is 7.749, slightly
  // under the mean of 7.75.
  R0 = 1.0 / (c2 / Cornea.FlatRadius + s2 / Cornea.SteepRadius);
  E2 = c2 * signedSquare(Cornea.FlatEccentricity) + s2 * signedSquare(Cornea.SteepEccentricity);
}

// The instantaneous power of a conic meridian at R mm from the axis.
double ConicPower(double R0, double E2, double R) {
  // On the axis this reduces to 337.5 / R0, so 42.99 dioptres for 7.85 mm. A positive E2 lowers
  // the power outwards, a negative one raises it.
  return DioptreMillimetres * R0 * R0 / std::pow(R0 * R0 + E2 * R * R, 1.5);
}

void Put(TEyeValues& V, int K, int N, double R, double Height, double Power) {
  // Grids are stored one semi-meridian after another, each with RingCount cells from the centre
  // outwards. Ring 0 is therefore the apex, repeated for each semi-meridian.
  const std::size_t cell = std::size_t(RingCount * K + N);
  // Rounds to the nearest unit, since a plain cast would truncate: 0.15 mm becomes 15000.
  V.Radius[cell] = std::int32_t(std::lround(R * 100000));
  V.Heights[cell] = std::int32_t(std::lround(Height * 100000));
  V.Iroc[cell] = std::int32_t(std::lround(Power * 100000));
}

}  // namespace
TEyeValues ConicTopography(const TConicCornea& Cornea, const std::string& Eye, const std::string& LastName,
                           const std::string& FirstName, TDateTime Dob, TDateTime Examined) {
  TEyeValues v = Examination(Eye, LastName, FirstName, Dob, Examined);
  v.Patient.KFlat = float(DioptreMillimetres / Cornea.FlatRadius);
  v.Patient.KSteep = float(DioptreMillimetres / Cornea.SteepRadius);
  v.Patient.KFlatAxe = Cornea.FlatAxis;
  // The steep axis is at right angles to the flat one, brought back below 180: 10 gives 100, and
  // 172 gives 262 and so 82.
  v.Keratron.KSteepAxe = (Cornea.FlatAxis + 90) % 180;
  for (int k = 0; k < SemiMeridianCount; ++k) {
    double r0 = 0, e2 = 0;
    Meridian(Cornea, k, r0, e2);
    for (int n = 0; n < RingCount; ++n) {
      const double r = n * RingSpacing;
      const double root = r0 * r0 - (1.0 - e2) * r * r;
      if (root <= 0) continue;  // an oblate cornea that does not reach that far: no data
      // This form of the conic's height never divides by 1 - e2, so it also holds for a parabola
      // (e2 = 1), and it loses no precision near the axis. With r0 7.85, e2 0.25 and r 3, root is
      // 54.87 and the height 0.590 mm.
      Put(v, k, n, r, r * r / (r0 + std::sqrt(root)), ConicPower(r0, e2, r));
    }
  }
  return v;
}

TEyeValues TreatedTopography(const TConicCornea& Cornea, const TOrthokTreatment& Treatment, const std::string& Eye,
                             const std::string& LastName, const std::string& FirstName, TDateTime Dob,
                             TDateTime Examined) {
  TEyeValues v = Examination(Eye, LastName, FirstName, Dob, Examined);
  const auto change = [&](double R) {
    // Full flattening in the zone, fading out over 0.6 mm; the ring a bell around its middle.
    const double fade = std::clamp((R - Treatment.ZoneRadius) / 0.6, 0.0, 1.0);
    const double ring = (R - Treatment.RingRadius) / Treatment.RingWidth;
    // With the default treatment the centre gets the full -2.5 dioptres. At 2.3 mm fade is 0.5,
    // which leaves -1.25, and the ring adds about 0.25, so -1.0 in total. At 2.9 mm the flattening
    // has gone and the ring gives its full +1.5.
    return -Treatment.Flattening * 0.5 * (1 + std::cos(fade * std::numbers::pi)) +
           Treatment.RingSteepening * std::exp(-ring * ring);
  };
  constexpr double Step = 0.0005;  // mm of arc
  for (int k = 0; k < SemiMeridianCount; ++k) {
    double r0 = 0, e2 = 0;
    Meridian(Cornea, k, r0, e2);
    // Carried from ring to ring, so each ring continues the arc where the last one stopped;
    // resetting them inside the ring loop would restart the profile at the apex.
    double r = 0, z = 0, slope = 0;
    for (int n = 0; n < RingCount; ++n) {
      const double ring = n * RingSpacing;
      while (r < ring) {
        const double power = ConicPower(r0, e2, r) + change(r);
        // Power over 337.5 is the curvature in 1/mm, and curvature times arc length is the turn of
        // the slope. At 42.99 dioptres one step adds about 0.000064 radians.
        slope += power / DioptreMillimetres * Step;
        r += std::cos(slope) * Step;
        z += std::sin(slope) * Step;
      }
      // Stores the r actually reached, at most one step beyond the nominal ring, so that radius,
      // height and power describe the same point. Ring 0 takes no step and stays at zero height.
      Put(v, k, n, r, z, ConicPower(r0, e2, r) + change(r));
    }
  }
  return v;
}

TEyeValues MedmontTopography(const std::string& Eye, const std::string& LastName, const std::string& FirstName) {
  TEyeValues v;
  v.Source = toMedmont;
  v.Patient.LastName = LastName;
  v.Patient.FirstName = FirstName;
  v.Patient.DOB = EncodeDate(1990, 4, 5);
  v.Patient.Eye = Eye;
  v.Patient.KFlat = 45.0F;
  v.Patient.KSteep = 46.0F;
  v.Patient.KFlatAxe = 10;
  v.Patient.EFlat = 0.5F;
  v.Patient.ESteep = 0.4F;
  // Grids in units of 1/100,000.
  for (std::size_t i = 0; i < v.Heights.size(); ++i) {
    // The values depend on the ring alone, so all semi-meridians are alike: ring 3 has height 300,
    // radius 753000 and power 4415000.
    const int ring = static_cast<int>(i % RingCount);
    v.Heights[i] = 100 * ring;
    v.Radius[i] = 750000 + 1000 * ring;
    v.Iroc[i] = 4400000 + 5000 * ring;
  }
  return v;
}

std::unique_ptr<TEyeValues> MakePatternedTopography(TTopographs Source) {
  auto v = std::make_unique<TEyeValues>();
  v->Source = Source;
  for (int k = 0; k < 256; ++k) v->Pupille[k] = 1000 + k;
  v->Chem = "/opt/Tomey/Tms/NewExams/101";
  TPatient& p = v->Patient;
  // The ampersand, angle brackets, quotes and accented letters make a round trip prove both its
  // escaping and its text encoding.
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
  float base = 1;
  for (TZoneKeratometrics* z : {&p.ZoneKeratometrics3mm, &p.ZoneKeratometrics5mm, &p.ZoneKeratometrics7mm}) {
    *z = {base + 0.1f, base + 0.2f, base + 0.3f, base + 0.4f, base + 0.5f, base + 0.6f, base + 0.7f, base + 0.8f};
    base += 10;
  }
  TPatient2& e = v->Patient2;
  e.Exam = 101;
  // Unlike in Examination, Date keeps a time of day here, and it differs from Time by 30 seconds,
  // so a copy that mixes up the two shows.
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
  // The order of this list sets the values: each grid starts at its own million, so a stray number
  // tells its grid and cell. Cell 5 of Radius holds 2000005; cell 10 holds -2000010, because 10 %
  // 7 is 3 and those cells are negative.
  TBlocks* grids[6] = {&v->Heights, &v->Radius, &v->Pow, &v->Iroc, &v->Dio, &v->Rng};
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
