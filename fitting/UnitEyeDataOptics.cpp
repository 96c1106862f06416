// Optical values of an eye: refraction at the corneal plane, the refraction that applies to the lens of this
// position, the adjusted keratometry and the astigmatism split.

#include <cmath>
#include <numbers>

#include "UnitEyeData.h"
#include "UnitClientServices.h"
#include "UnitMath.h"

namespace {

constexpr float NaN = TEyeData::NaN;

// A quotient, NaN where the divisor is 0: a vertex distance that meets the far point gives no refraction.
double Divide(double Numerator, double Denominator) {
  return Denominator == 0.0 ? std::numeric_limits<double>::quiet_NaN() : Numerator / Denominator;
}

// Power of a refraction brought from the spectacle plane to the cornea.
double AtCornea(double Power, double VertexDistance) { return Divide(Power, 1.0 - Power * VertexDistance / 1000.0); }

// cos 2θ and sin 2θ of an axis in degrees.
double Cos2(double Axis) { return std::cos(Axis * std::numbers::pi / 90.0); }
double Sin2(double Axis) { return std::sin(Axis * std::numbers::pi / 90.0); }

double Degrees(double Radians) { return Radians * 180.0 / std::numbers::pi; }

double Power(double Radius, double Index) {
  return RadiusToPower(static_cast<float>(Radius), static_cast<float>(Index));
}

// A NaN compares false here and so does not count as zero; callers that must treat an unknown
// value separately test it with isnan first.
bool IsZero(double Value) { return std::fabs(Value) <= 0.001; }

// A cylinder as its two components along 0 and 45 degrees (cos 2θ, sin 2θ). A cylinder of 0 has no axis: it
// contributes nothing whether an axis was typed or not, while a cylinder without its axis stays unknown.
struct TComponents {
  double C0, C45;
};
TComponents Components(double Cylinder, double Axis) {
  // A known axis needs no special case, because a cylinder of 0 multiplies out to 0. A cylinder of
  // -2 at 45 degrees gives C0 = 0 and C45 = -2; at 90 degrees it gives C0 = 2 and C45 = 0.
  if (std::isnan(Axis) && IsZero(Cylinder)) return {0.0, 0.0};
  return {Cos2(Axis) * Cylinder, Sin2(Axis) * Cylinder};
}

// The axis of a cylinder -sqrt(a² + c²) from its two components: arctan((cylinder - a) / c). Without any
// astigmatism both terms are 0 and the axis is 0; with c alone 0 the axis is 90.
double CylinderAxis(double Cylinder, double A, double C) {
  // Without this test, a NaN numerator with C at 0 would fail IsZero on the line below and come
  // out as a plausible axis of 90.
  if (std::isnan(Cylinder) || std::isnan(A) || std::isnan(C)) return std::numeric_limits<double>::quiet_NaN();
  const double numerator = Cylinder - A;
  // Keeps the division below away from a C of 0. Cylinder -2 with A -2 gives a numerator of 0 and
  // axis 0; with A 2 the numerator is -4 and the axis is 90.
  if (IsZero(C)) return IsZero(numerator) ? 0.0 : 90.0;
  // The arctangent lies between -90 and 90, so the axis can be negative. Cylinder -2, A 0, C -2
  // gives 45, while C 2 gives -45, the same meridian as 135. Bringing it into 0 to 179 is left to
  // the caller.
  return Degrees(std::atan(numerator / C));
}

}  // namespace

// A sphere of -6 at a vertex distance of 12 mm becomes -6 / 1.072 = -5.60.
float TEyeData::GetDVOSph() const { return static_cast<float>(AtCornea(RefraSPH, RefraDVO)); }

float TEyeData::GetDVOCyl() const {
  // Vertex correction is not linear, so the cylinder cannot be converted alone: both meridians are
  // brought to the cornea and subtracted. With -6 / -2 at 12 mm, -8 / 1.096 = -7.30 less -5.60
  // leaves a cylinder of -1.70.
  return static_cast<float>(AtCornea(static_cast<double>(RefraSPH) + RefraCYL, RefraDVO) - GetDVOSph());
}

// The vertex distance changes the power of a meridian but not its direction, so the axis passes
// through.
float TEyeData::GetDVOAxe() const { return RefraAXE; }

float TEyeData::GetDVOAdd() const { return RefraADD; }

// A follow-up of a rigid or soft lens starts from the worn lens; a first lens and every orthokeratology lens
// start from the spectacle refraction.
float TEyeData::GetRefraSph() const {
  // A worn lens without a stored sphere counts as 0, whereas an unknown RefraSPH stays NaN through
  // the sum.
  const float base = (IsFirstLens() || IsOrthoK()) ? RefraSPH : GetDataFloat(EyeKey::old_sphere, 0);
  return base + GetApplicableAdditionalRefraSph();
}

float TEyeData::GetRefraCyl() const {
  const float base = (IsFirstLens() || IsOrthoK()) ? RefraCYL : GetDataFloat(EyeKey::old_cylinder, 0);
  return base + GetApplicableAdditionalRefraCyl();
}

float TEyeData::GetRefraAxe() const {
  float value = (IsFirstLens() || IsOrthoK()) ? RefraAXE : GetDataFloat(EyeKey::old_axeext, 0);
  // The axis of the over-refraction is added as stored; the halving applied to sphere and cylinder
  // does not reach it.
  if (ApplyAdditionalRefractionVL()) value += GetDataFloat(EyeKey::AR_Axe, 0);
  return value;
}

float TEyeData::GetRefraAdd() const {
  float value = (IsFirstLens() || IsOrthoK()) ? RefraADD : GetDataFloat(EyeKey::old_add, 0);
  // The addition has its own gate, which looks at the position alone, so it can apply where the
  // distance over-refraction is held back.
  if (ApplyAdditionalRefractionVP()) value += GetDataFloat(EyeKey::AR_Add, 0);
  return value;
}

bool TEyeData::ApplyAdditionalRefractionVL() const {
  if (!IsOrthoK()) return IsFollowUp();
  // For orthokeratology the over-refraction counts only once the time of the check is known: -1
  // means unanswered, while 0 (morning) and other answers let it through.
  return IsFollowUp() && !HasImportantDiameterChange(0.5F) && GetDataInteger(EyeKey::ControlInAfternoon, -1) != -1;
}

bool TEyeData::ApplyAdditionalRefractionVP() const { return Position > 0; }

bool TEyeData::ApplyHalfAdditionalRefraction() const {
  if (!IsOrthoK()) return false;
  // A missing quality reads as -1, which is below 2, so a complete analysis without a quality also
  // leads to halving. Qualities 2 to 6 do not, unless the centring answer is 1.
  const std::int32_t quality = GetDataInteger(EyeKey::TopographyAnalysisQuality, -1);
  const bool analysis = GetDataBoolean(EyeKey::TopographyAnalysisComplete, false) &&
                        (GetDataInteger(EyeKey::TopographyAnalysisBRCentered, -1) == 1 || quality < 2 || quality > 6);
  // The central value works independently of the topography analysis, in either direction, and
  // must exceed 8: exactly 8 does not halve.
  return analysis || std::fabs(GetDataFloat(EyeKey::FA_Central, 0)) > 8;
}

float TEyeData::GetApplicableAdditionalRefraSph() const {
  if (!ApplyAdditionalRefractionVL()) return 0;
  // The key is read twice on purpose: here a missing value counts as 0 for the arithmetic, and
  // below it is read as NaN so that the morning deduction does not turn an absent measurement into
  // -0.5.
  const float measured = GetDataFloat(EyeKey::AR_Sph, 0);
  // Halving comes before the morning deduction, which is taken in full. A measured -1.50 is halved
  // to -0.75 and ends at -1.25 in a morning check.
  float value = ApplyHalfAdditionalRefraction() ? NearestStepMultiple(measured / 2, 0.25F) : measured;
  // A morning check sees the treatment at its strongest: half a dioptre less.
  if (GetDataInteger(EyeKey::ControlInAfternoon, -1) == 0 && !std::isnan(GetDataFloat(EyeKey::AR_Sph, NaN)))
    value -= 0.5F;
  return value;
}

float TEyeData::GetApplicableAdditionalRefraCyl() const {
  if (!ApplyAdditionalRefractionVL()) return 0;
  const float measured = GetDataFloat(EyeKey::AR_Cyl, 0);
  // Same gate and halving as the sphere, but the morning deduction concerns the sphere alone.
  return ApplyHalfAdditionalRefraction() ? NearestStepMultiple(measured / 2, 0.25F) : measured;
}

float TEyeData::GetLensSph() const {
  const float sphere = GetRefraSph();
  // Inside ±4 the vertex effect is left out and the sphere is used as it is. A first lens of -3.50
  // stays -3.50, while -6 at 12 mm becomes -5.60.
  if (GreaterThanEps(sphere, -4) && LessThanEps(sphere, 4)) return sphere;
  return GetDVOSph();
}

float TEyeData::GetLensCyl() const {
  const float cylinder = GetRefraCyl();
  // The second meridian is judged by its own total, so it can need the vertex correction when the
  // sphere does not.
  const float total = GetRefraSph() + cylinder;
  if (GreaterThanEps(total, -4) && LessThanEps(total, 4)) return cylinder;
  // Subtracting the sphere actually used keeps sphere plus cylinder equal to the corrected second
  // meridian. A first lens of -3.50 / -1.00 at 12 mm has a total of -4.50, corrected to -4.27;
  // less -3.50 this gives -0.77.
  return static_cast<float>(AtCornea(static_cast<double>(RefraSPH) + RefraCYL, RefraDVO) - GetLensSph());
}

bool TEyeData::IsSubjectToSphericalEquivalent() const { return LessThanEps(GetRefraCyl(), 0.75F); }

float TEyeData::GetKm() const {
  // The NaN defaults make the mean unknown when one meridian is missing, instead of half of the
  // other.
  return (GetDataFloat(EyeKey::KeratometryMerFlat, NaN) + GetDataFloat(EyeKey::KeratometryMerSteep, NaN)) / 2;
}

// No further correction is needed: GetKm reads the stored values that UpdateAdjustKeratometry has
// already adjusted.
float TEyeData::GetAdjustKm() const { return GetKm(); }

float TEyeData::GetCornealAstigmatism() const {
  // A difference of the stored keratometry values themselves, positive when the flat radius is the
  // larger; GetAnteriorCornealAstigmatism works on powers instead.
  return GetDataFloat(EyeKey::KeratometryMerFlat, NaN) - GetDataFloat(EyeKey::KeratometryMerSteep, NaN);
}

void TEyeData::UpdateAdjustKeratometry(bool ForceUpdate) {
  // Unless forced, only missing values are filled in, so adjusted values already stored survive.
  auto wanted = [&](std::string_view Key) { return ForceUpdate || std::isnan(GetDataFloat(Key, NaN)); };
  const bool keratron = KeraTopograph == 2;
  // On the Keratron a flat radius of 7.80 becomes 7.80 * 1.056 - 0.446 = 7.79.
  if (wanted(EyeKey::KeratometryMerFlat))
    SetDataFloat(EyeKey::KeratometryMerFlat, keratron ? static_cast<float>(KeraKf * 1.056 - 0.446) : KeraKf);
  // The steep meridian follows a quadratic: 7.60 becomes 3.177 + 1.756 + 2.682 = 7.61.
  if (wanted(EyeKey::KeratometryMerSteep))
    SetDataFloat(EyeKey::KeratometryMerSteep,
                 keratron ? static_cast<float>(0.055 * KeraKs * KeraKs + 0.231 * KeraKs + 2.682) : KeraKs);
  // The adjustment must not turn the flat meridian into the steeper one.
  const float flat = GetDataFloat(EyeKey::KeratometryMerFlat, NaN);
  const float steep = GetDataFloat(EyeKey::KeratometryMerSteep, NaN);
  // Two different formulas can swap the meridians: with both radii measured at 7.80 on a Keratron,
  // flat gives 7.79 and steep 7.83, so flat is raised to 7.83. This runs without ForceUpdate too
  // and may therefore rewrite a stored flat value.
  if (GreaterOrEqualEps(KeraKf, KeraKs) && LessThanEps(flat, steep)) SetDataFloat(EyeKey::KeratometryMerFlat, steep);
  if (wanted(EyeKey::EccentricityMerFlat)) SetDataFloat(EyeKey::EccentricityMerFlat, RefreshResultingEcc(eccFlat));
  if (wanted(EyeKey::EccentricityMerSteep)) SetDataFloat(EyeKey::EccentricityMerSteep, RefreshResultingEcc(eccSteep));
}

float TEyeData::RefreshResultingEcc(TEcc Ecc) const {
  const double e = Ecc == eccFlat ? KeraEf : KeraEs;
  // Rigid and soft lenses fall back to 0.48 when the eccentricity is missing or optional
  // parameters are switched off. Orthokeratology goes on to the instrument's own correction even
  // then.
  if (!IsOrthoK() && (std::isnan(e) || !ClientServices().AdvisorPreferences().OptionalParameters)) return 0.48F;
  switch (KeraTopograph) {
    case 1:  // TMS-4
      return static_cast<float>(e + 0.03);
    case 2:  // Keratron
      // An eccentricity of 0.5 gives 0.0855 + 0.038 - 0.0565 + 0.46 = 0.527.
      return static_cast<float>(0.684 * e * e * e + 0.152 * e * e - 0.113 * e + 0.46);
    case 3:  // Medmont
      // Medmont values are not corrected continuously but sorted into three levels, with 0.4 to
      // 0.6 mapped to 0.5.
      if (LessThanEps(static_cast<float>(e), 0.4F)) return 0.43F;
      if (GreaterThanEps(static_cast<float>(e), 0.6F)) return 0.57F;
      return 0.5F;
    default: return static_cast<float>(e);
  }
}

float TEyeData::GetAnteriorCornealAstigmatism() const {
  return static_cast<float>(Power(KeraKf, 1.3375) - Power(KeraKs, 1.3375));
}

float TEyeData::GetPosteriorTearAstigmatism() const {
  return static_cast<float>(Power(KeraKf, 1.336) - Power(KeraKs, 1.336));
}

float TEyeData::GetAnteriorTearAstigmatism() const {
  // Without a usable rp0 both radii are r0 and the difference is 0, so a lens with a single back
  // radius adds no astigmatism here.
  return static_cast<float>(Power(GetDataFloat(EyeKey::r0, NaN), 1.336) - Power(GetRp0DefaultR0(), 1.336));
}

float TEyeData::GetPosteriorLensAstigmatism() const {
  return static_cast<float>(Power(GetDataFloat(EyeKey::r0, NaN), 1.43) - Power(GetRp0DefaultR0(), 1.43));
}

float TEyeData::GetResidualAstigmatism() const {
  // With a single back radius the last two terms vanish and only the difference between the
  // corneal and the posterior tear term remains. An unknown r0 still makes the whole sum NaN.
  return -(GetAnteriorCornealAstigmatism() - GetPosteriorTearAstigmatism() + GetAnteriorTearAstigmatism() -
           GetPosteriorLensAstigmatism());
}

float TEyeData::GetRp0DefaultR0() const {
  const float rp0 = GetDataFloat(EyeKey::rp0, NaN);
  // A stored 0 is treated like a missing radius, since no power can be derived from it.
  if (!std::isnan(rp0) && !IsZero(rp0)) return rp0;
  return GetDataFloat(EyeKey::r0, NaN);
}

// 0 and 180 name the same meridian and 180 is the form used here. NaN passes through unchanged.
float TEyeData::NonZeroAxis(float Axis) { return IsZero(Axis) ? 180.0F : Axis; }

namespace {

struct TInternalAstigmatism {
  double A, C, Cylinder;
};

TInternalAstigmatism InternalAstigmatism(double RefraAxis, double RefraCylinder, double KeraAxis, double Corneal) {
  // The corneal part is multiplied out directly, without the shortcut of Components, so an unknown
  // corneal axis makes the result NaN even when the corneal astigmatism is 0.
  const double keraAxis = TEyeData::NonZeroAxis(static_cast<float>(KeraAxis));
  const TComponents refraction = Components(RefraCylinder, RefraAxis);
  // Cylinders at different axes cannot be subtracted directly, but their components can. A
  // refraction of -2 at 180 over a cornea of -1 at 180 leaves a = -1, c = 0 and a cylinder of -1.
  const double a = refraction.C0 - Cos2(keraAxis) * Corneal;
  const double c = refraction.C45 - Sin2(keraAxis) * Corneal;
  return {a, c, -std::sqrt(a * a + c * c)};
}

}  // namespace

float TEyeData::GetInternalAstiCyl() const {
  return static_cast<float>(
      InternalAstigmatism(GetDVOAxe(), GetDVOCyl(), KeraAxe, GetAnteriorCornealAstigmatism()).Cylinder);
}

float TEyeData::GetInternalAstiAxe() const {
  const TInternalAstigmatism internal =
      InternalAstigmatism(GetDVOAxe(), GetDVOCyl(), KeraAxe, GetAnteriorCornealAstigmatism());
  // Returned unrounded and possibly negative, unlike the whole degrees from
  // GetInternalAstigmatism.
  return static_cast<float>(CylinderAxis(internal.Cylinder, internal.A, internal.C));
}

void TEyeData::GetInternalAstigmatism(float& Cylinder, std::int32_t& Axe) const {
  const double s = RefraSPH;
  // Computed in double throughout, whereas GetInternalAstiCyl starts from getters already rounded
  // to float; the last digits of the two can differ.
  const double g = AtCornea(s + RefraCYL, RefraDVO) - AtCornea(s, RefraDVO);
  const double k = Power(KeraKf, 1.3375) - Power(KeraKs, 1.3375);
  const TInternalAstigmatism internal = InternalAstigmatism(RefraAXE, g, KeraAxe, k);
  Cylinder = static_cast<float>(internal.Cylinder);
  const double axis = CylinderAxis(internal.Cylinder, internal.A, internal.C);
  // -1 marks an unknown axis. Converting NaN to an integer would be undefined behaviour, so this
  // must come before the rounding.
  if (std::isnan(axis)) {
    Axe = -1;
    return;
  }
  std::int32_t rounded = static_cast<std::int32_t>(std::nearbyint(axis)) % 180;
  // The remainder keeps the sign of its operand in C++, so -45 stays -45 above and becomes 135
  // here; the result lies in 0 to 179.
  if (rounded < 0) rounded += 180;
  Axe = rounded;
}

void TEyeData::Calc(float Cyl, float Axis, float CylOR, float AxisOR, float Rotation, float& C0total, float& C45total,
                    float& C1, float& A1) {
  // The lens cylinder acts at its marked axis plus its rotation on the eye. The combination is
  // made in eye coordinates and the rotation is taken off again at the end: -1 at 180 turned by
  // 10, without an over-cylinder, gives 10 - 10 = 0, the same meridian as 180.
  const TComponents lens = Components(Cyl, static_cast<double>(NonZeroAxis(Axis)) + Rotation);
  const TComponents over = Components(CylOR, AxisOR);
  const double c0 = lens.C0 + over.C0;
  const double c45 = lens.C45 + over.C45;
  const double c1 = -std::sqrt(c0 * c0 + c45 * c45);
  C0total = static_cast<float>(c0);
  C45total = static_cast<float>(c45);
  C1 = static_cast<float>(c1);
  // With c45 at 0 the quotient below is undefined. A negative c0 equals c1 and means axis 180, as
  // does no astigmatism at all; a positive c0 means axis 90.
  if (IsZero(c45) && IsZero(c1 - c0))
    A1 = 180.0F - Rotation;
  else if (IsZero(c45))
    A1 = 90.0F - Rotation;
  else
    A1 = static_cast<float>(Degrees(std::atan((c1 - c0) / c45)) - Rotation);
}

void TEyeData::GetToricOverRefraction(float& ResultingSphere, float& ResultingCylinder, float& ResultingAxis) const {
  // Missing values are read as NaN rather than 0, so an incomplete over-refraction cannot produce
  // a believable sphere.
  const float oldSphere = GetDataFloat(EyeKey::old_sphere, NaN);
  const float oldCylinder = GetDataFloat(EyeKey::old_cylinder, NaN);
  const float oldAxis = GetDataFloat(EyeKey::old_axeext, NaN);
  const float overSphere = GetDataFloat(EyeKey::AR_Sph, NaN);
  const float overCylinder = GetDataFloat(EyeKey::AR_Cyl, NaN);
  const float overAxis = NonZeroAxis(GetDataFloat(EyeKey::AR_Axe, NaN));
  float rotation = GetDataFloat(EyeKey::BioValuesRotation, NaN);
  // Answer 2 of the list reverses the direction of the rotation, which is stored without regard to
  // it.
  if (GetDataInteger(EyeKey::BioValuesRotationList, -1) == 2) rotation = -rotation;
  float c0 = 0, c45 = 0, c1 = 0, a1 = 0;
  Calc(oldCylinder, oldAxis, overCylinder, overAxis, rotation, c0, c45, c1, a1);
  // To the quarter-dioptre grid, with the lens maker's bias of 0.1249 towards the more positive step.
  auto quarter = [](double x) { return static_cast<float>(std::nearbyint((x + 0.1249) * 4.0) / 4.0); };
  // Keeps the spherical equivalent: half of both cylinders plus both spheres, less half of the
  // combined cylinder. -2.00 / -1.00 with an over-refraction of 0 / -0.50, all at axis 180 without
  // rotation, gives -0.75 - 2.00 + 0.75 = -2.00.
  ResultingSphere = quarter((static_cast<double>(oldCylinder) + overCylinder) / 2 +
                            (static_cast<double>(oldSphere) + overSphere) - c1 / 2.0);
  // The bias shows on values between two steps: -1.20 becomes -1.0751, then -4.3 quarters, and
  // rounds to -1.00 although -1.25 is nearer.
  ResultingCylinder = quarter(c1);
  // Calc subtracts the rotation without wrapping, so a rotation of -10 can leave an angle of 190
  // to be normalized.
  ResultingAxis = NormalizeAxis(a1);
}
