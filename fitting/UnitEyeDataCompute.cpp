// Computation input and run of an eye: the input record filled from the eye, one run of the lens family's
// computation, and the orthokeratology result sets kept under the digit of their compute mode.

#include "UnitEyeDataCompute.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <type_traits>
#include <utility>

#include "UnitClientServices.h"
#include "UnitComputeFlexible.h"
#include "UnitComputeOrthok.h"
#include "UnitComputeRigid.h"
#include "UnitDialogs.h"
#include "UnitEyeData.h"
#include "UnitEyeDataRefresh.h"
#include "UnitImage.h"
#include "UnitLens.h"
#include "UnitMarqueeBand.h"
#include "UnitMath.h"
#include "UnitVars.h"
#include "VectorState.h"

namespace {

constexpr float NaN = TEyeData::NaN;

// The engine's computation classes keep their input to themselves; the run adjusts it between two
// computations, as the orthokeratology follow-up needs.
template <class TBase>
class TOpenComputation : public TBase {
 public:
  using TBase::TBase;
  // FValuesIN belongs to a dependent base class, so the name is found only through this->. The
  // reference lets the run change the input that the next ComputeOnce works from.
  TValuesIN& Input() { return this->FValuesIN; }
};

// Adapts one engine class to ILensComputation, so that ComputeFluoOrResults drives every lens
// family through the same calls. TBase must be constructible from a TValuesIN and offer the
// members forwarded here.
template <class TBase>
class TEngineComputation final : public ILensComputation {
 public:
  explicit TEngineComputation(const TValuesIN& ValuesIN) : FLens(ValuesIN) {}

  TValuesIN& Input() override { return FLens.Input(); }
  void SetCodeSiteEnabled(bool Enabled) override { FLens.CodeSiteEnabled = Enabled; }
  void ComputeOnce(std::int32_t MA) override { FLens.ComputeOnce(MA); }
  void ComputeDiffTLT() override { FLens.ComputeDiffTLT(); }
  void ComputeFluo(std::int32_t NbValues, TRgbaImage& Bmp) override { FLens.ComputeFluo(NbValues, Bmp); }
  const std::vector<TFluoData>& DatasFluo() const override { return FLens.DatasFluo; }
  const TDataOrthoK& DataOrthoK() const override {
    // The choice has to be made at compile time: the discarded branch is not instantiated, so the
    // rigid and soft classes need no DataOrthoK member. Asking them for one throws at run time.
    if constexpr (std::is_same_v<TBase, TComputeLensOrthok>)
      return FLens.DataOrthoK();
    else
      throw std::logic_error("DataOrthoK: not an orthokeratology computation");
  }

 private:
  TOpenComputation<TBase> FLens;
};

TLensComputationFactory& CurrentFactory() {
  static TLensComputationFactory factory;
  return factory;
}

// A result key of a compute mode: the key followed by the mode's digit ("CZ" and cmFluoResults give "CZ2").
std::string WithDigit(std::string_view Key, int Digit) {
  // One character is appended, so Digit must lie in 0 to 9; callers pass a TComputeMode as its
  // ordinal.
  std::string key(Key);
  key += static_cast<char>('0' + Digit);
  return key;
}

// The tolerance lies far below the rounding steps of 0.05 and 0.25, so float noise is no change
// but a single step is.
bool Same(float A, float B) { return SameValueNaN(A, B, 0.001); }

// An eccentricity of exactly 1 (a parabola) is moved off the value where the conic formulas divide by zero.
float AwayFromParabola(float Eccentricity) {
  // A NaN fails the comparison and passes through unchanged, so the check at the end of
  // ValuesInFromEye can still reject it.
  return std::fabs(static_cast<double>(Eccentricity) - 1.0) <= 0.000001 ? 1.000001F : Eccentricity;
}

// Profile points the picture of a model uses.
std::int32_t PicturePoints(TModel Model) {
  // The count is handed over with the finished profiles and does not steer ComputeFluo. A model
  // without a case of its own gets 26.
  switch (Model) {
    case lmJovASTI:
    case lmJovBitorique:
    case lmQuorelBitorique: return 16;
    case lmVOKM:
    case lmVOKSendral: return 31;
    case lmVOKH: return 36;
    default: return 26;
  }
}

// The controller that shows this eye's picture, when a record is open.
IEyeRecordServices* EyeRecordOf(const TEyeData& Eye) {
  // Without the test ClientServices() would throw when no client is registered. The result can
  // still be null while no record is open, so callers test it as well.
  return HasClientServices() ? ClientServices().EyeRecord(Eye.EyeSide) : nullptr;
}

void ShowPictureText(const TEyeData& Eye, const std::string& Text, TLevel Level) {
  if (IEyeRecordServices* record = EyeRecordOf(Eye)) record->SetImageFluo(nullptr, Text, Level);
}

// The order is tied to the values array in ComputeFluoOrResults: entry i of one belongs to entry i
// of the other, CZ with ZK and A with Zc. Change both together.
constexpr std::string_view ResultKeys[] = {EyeKey::CZ, EyeKey::CZs, EyeKey::PZ, EyeKey::PZs, EyeKey::M, EyeKey::A};

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Computation objects

std::unique_ptr<ILensComputation> CreateEngineComputation(std::uint8_t LensType, const TValuesIN& ValuesIN) {
  switch (LensType) {
    case 0: return std::make_unique<TEngineComputation<TComputeLensRigid>>(ValuesIN);
    case 1: return std::make_unique<TEngineComputation<TComputeLensFlexible>>(ValuesIN);
    case 2: return std::make_unique<TEngineComputation<TComputeLensOrthok>>(ValuesIN);
    default: return nullptr;
  }
}

std::unique_ptr<ILensComputation> CreateLensComputation(std::uint8_t LensType, const TValuesIN& ValuesIN) {
  // An installed factory takes over completely: even a null result is returned as it is, without
  // trying the engine's classes, and ComputeFluoOrResults then ends with false.
  if (const TLensComputationFactory& factory = CurrentFactory()) return factory(LensType, ValuesIN);
  return CreateEngineComputation(LensType, ValuesIN);
}

// The exchange installs the new factory and keeps the one it displaced, which the destructor moves
// back; nested scopes must therefore end in reverse order.
TLensComputationScope::TLensComputationScope(TLensComputationFactory Factory)
    : FPrevious(std::exchange(CurrentFactory(), std::move(Factory))) {}

TLensComputationScope::~TLensComputationScope() { CurrentFactory() = std::move(FPrevious); }

// ---------------------------------------------------------------------------------------------------------------
// Input

void TEyeData::ValuesInFromEye(bool UseTopoData, bool IsFirstLens, TComputeMode ComputeMode, TValuesIN& Result) const {
  // ComputeFluoOrResults swallows EAbort without a dialog, so the band message has to be posted
  // before the throw. IsFirstLens is here the parameter, which hides the method of the same name;
  // the real position is read from Position.
  auto requireValue = [&](float Value) {
    if (!std::isnan(Value)) return;
    ManageMarquee(
        IsFirstLens ? TIDMessage::ErrorDataInvalidOrIncomplete : TIDMessage::ErrorDataInvalidOrIncompleteSuivi, true);
    throw EAbort();
  };

  ManageMarquee(TIDMessage::CalculationImpossible, false);
  Result.Initialize(0);
  Result.ComputeMode = ComputeMode;
  Result.Model = Model();
  Result.MA = static_cast<float>(GetDataInteger(EyeKey::MA, 0));
  // Without any axis there is nothing to orient the lens on.
  const float axis = std::isnan(KeraAxe) ? RefraAXE : KeraAxe;
  // The check must precede the conversion, because turning a NaN into an integer is undefined. In
  // the default rounding mode halves go to the even number, so 12.5 gives 12.
  requireValue(axis);
  Result.KeraAxe = static_cast<std::int32_t>(std::nearbyint(axis));
  Result.UseTopoData = HasTopo && UseTopoData;
  Result.TopoHeights = TopoHeights;
  Result.TopoRadius = TopoRadius;

  const std::uint8_t family = LensType();
  if (family > 2) throw EAbort();
  // A soft lens takes nothing more from the eye, so missing keratometry does not stop it. The
  // rigid branch also returns before the final checks, which therefore apply to orthokeratology
  // alone.
  if (family == 1) return;

  Result.CR = GetDataFloat(EyeKey::KeratometryMerFlat, NaN);
  Result.CE = AwayFromParabola(GetDataFloat(EyeKey::EccentricityMerFlat, NaN));
  Result.CRs = GetDataFloat(EyeKey::KeratometryMerSteep, NaN);
  Result.CEs = AwayFromParabola(GetDataFloat(EyeKey::EccentricityMerSteep, NaN));

  if (family == 0) {
    TValuesINRigid& r = Result.Rigid;
    // The value under the first key wins when one is stored; otherwise the plain lens value is
    // used, and NaN when both are missing.
    auto corrected = [&](std::string_view Corrected, std::string_view Plain) {
      const float value = GetDataFloat(Corrected, NaN);
      return std::isnan(value) ? GetDataFloat(Plain, NaN) : value;
    };
    r.diameter = GetDataFloat(EyeKey::diameter, NaN);
    r.r0 = corrected(EyeKey::IF_r0, EyeKey::r0);
    // A model whose catalogue entry does not show rp0 gets NaN even when a value is stored, so an
    // entry left from another model cannot reach the computation.
    r.rp0 = LensCatalog.GetLens(Model()).lens_visibility_crp0 ? corrected(EyeKey::IF_rp0, EyeKey::rp0) : NaN;
    r.r1 = GetDataFloat(EyeKey::r1Optional, NaN);
    r.r2 = GetDataFloat(EyeKey::r2Optional, NaN);
    r.r3 = GetDataFloat(EyeKey::r3Optional, NaN);
    r.rp1 = GetDataFloat(EyeKey::rp1Optional, NaN);
    r.rp2 = GetDataFloat(EyeKey::rp2Optional, NaN);
    r.rp3 = GetDataFloat(EyeKey::rp3Optional, NaN);
    return;
  }

  // Orthokeratology.
  TValuesINOrthoK& o = Result.OrthoK;
  Result.Sph = GetRefraSph();
  Result.Cyl = GetRefraCyl();
  const float adjust = GetDataFloat(EyeKey::BioLensDiameterAdjust, 0);
  std::int32_t geometry;
  float diameter;
  // A follow-up picture shows the worn lens, so it takes the previous geometry and the old
  // diameter without the adjustment. Position can still be 0 here, because pattern 2 asks for
  // follow-up input on a first fitting too; diameter2 then serves. The other branches describe a
  // new lens: diameter2 of 10.6 with an adjustment of 0.4 gives 11.0.
  if (ComputeMode == cmFluoImg && !IsFirstLens) {
    geometry = PreviousGeometry();
    diameter = Position == 0 ? GetDataFloat(EyeKey::diameter2, NaN) : GetDataFloat(EyeKey::old_diameter, NaN);
  } else if (ComputeMode == cmTopoResults) {
    geometry = GetDataInteger(EyeKey::Geometry1, -1);
    diameter = GetDataFloat(EyeKey::diameter2, NaN) + adjust;
  } else {
    geometry = GetDataInteger(EyeKey::Geometry2, -1);
    diameter = GetDataFloat(EyeKey::diameter2, NaN) + adjust;
  }
  // The mask keeps the low byte, so a missing geometry of -1 arrives as 255, which is neither 0
  // nor 1.
  Result.GeomDef = static_cast<std::uint8_t>(geometry & 0xFF);
  Result.diameter = diameter;
  o.aDiaT = diameter;
  o.FixedDiaZO = GetDataBoolean(EyeKey::MyopiaControl, false);
  o.AxeOpt = Result.KeraAxe;

  // cmTopoResults matches neither branch, here or for the zone values below, so those fields keep
  // what Initialize gave them.
  if (ComputeMode == cmFluoImg || ComputeMode == cmFluoResults) {
    o.TLTCtrMes = GetDataFloat(EyeKey::TLTCtrMes, 0);
    o.TLTR1Mes = GetDataFloat(EyeKey::TLTR1Mes, 0);
    o.TLTR1sMes = GetDataFloat(EyeKey::TLTR1sMes, 0);
    o.TLTR3Mes = GetDataFloat(EyeKey::TLTR3Mes, 0);
    o.TLTR3sMes = GetDataFloat(EyeKey::TLTR3sMes, 0);
    o.TargSphMes = GetDataFloat(EyeKey::TargSphMes, 0);
    o.TargCylMes = GetDataFloat(EyeKey::TargCylMes, 0);
  } else if (ComputeMode == cmPreviousResults) {
    o.TLTCtrMes = GetDataFloat(EyeKey::old_TLTCtrMes, 0);
    o.TLTR1Mes = GetDataFloat(EyeKey::old_TLTR1Mes, 0);
    o.TLTR1sMes = GetDataFloat(EyeKey::old_TLTR1sMes, 0);
    o.TLTR3Mes = GetDataFloat(EyeKey::old_TLTR3Mes, 0);
    o.TLTR3sMes = GetDataFloat(EyeKey::old_TLTR3sMes, 0);
  }
  // The zone values follow the lens being computed: the old_ pair for the worn lens, the plain
  // pair for a new one.
  if ((ComputeMode == cmFluoImg && !IsFirstLens) || ComputeMode == cmPreviousResults) {
    o.DiaZOHMes = GetDataFloat(EyeKey::old_ZOF, 0);
    o.DiaZOVMes = GetDataFloat(EyeKey::old_ZOS, 0);
  } else if (ComputeMode == cmFluoImg || ComputeMode == cmFluoResults) {
    o.DiaZOHMes = GetDataFloat(EyeKey::ZOF, 0);
    o.DiaZOVMes = GetDataFloat(EyeKey::ZOS, 0);
  }
  // KMP also decides in ComputeFluoOrResults whether the worn lens is corrected by the
  // over-refraction and computed one extra time.
  o.KMP = !IsFirstLens;
  o.UseA2 = !IsFirstLens;

  if (!IsFirstLens) {
    // The keys with digit 4 must have been filled by an earlier run of the previous results; while
    // they are missing they read as NaN and the checks below end this run.
    if (ComputeMode == cmTopoResults && Result.GeomDef == GeomDefToric && PreviousGeometry() == 1) {
      // The worn spherical lens recomputed as a first fit stands in for the toric one asked for.
      o.aK = GetDataFloat(EyeKey::CZ4, NaN);
      o.aM = GetDataFloat(EyeKey::M4, NaN);
      o.aP = GetDataFloat(EyeKey::PZ4, NaN);
      o.aKs = GetDataFloat(EyeKey::CZs4, NaN);
      o.aC = GetDataFloat(EyeKey::A4, NaN);
      o.aPs = GetDataFloat(EyeKey::PZs4, NaN);
    } else {
      o.aK = GetDataFloat(EyeKey::old_CZ, NaN);
      o.aM = GetDataFloat(EyeKey::old_M, NaN);
      o.aP = GetDataFloat(EyeKey::old_PZ, NaN);
      o.aKs = GetDataFloat(EyeKey::old_CZs, NaN);
      o.aC = GetDataFloat(EyeKey::old_A, NaN);  // falls back to "old_C"
      o.aPs = GetDataFloat(EyeKey::old_PZs, NaN);
    }
    o.aDZOHMes = o.DiaZOHMes;
    o.aDZOVMes = o.DiaZOVMes;
    o.aSphMes = GetDataFloat(EyeKey::Sph_mes, 0);
    o.aEpMes = GetDataFloat(EyeKey::Ep_mes, 0);
    o.OpticAxe = GetDataInteger(EyeKey::OpticAxe, 0);
    // Topography results read the measurements ending in 1. The other modes read the plain ones
    // and take the peripheral values with their sign reversed: FA_PeripheralFlat of 0.5 gives a
    // Pmes of -0.5.
    if (ComputeMode == cmTopoResults) {
      o.KMes = GetDataFloat(EyeKey::KMes1, 0);
      o.Ksmes = GetDataFloat(EyeKey::KsMes1, 0);
      o.Pmes = GetDataFloat(EyeKey::PMes1, 0);
      o.Psmes = GetDataFloat(EyeKey::PsMes1, 0);
      o.Mmes = GetDataFloat(EyeKey::MMes1, 0);
      o.Cmes = GetDataFloat(EyeKey::CMes1, 0);
    } else {
      o.KMes = GetDataFloat(EyeKey::KMes, 0);
      o.Ksmes = GetDataFloat(EyeKey::KsMes, 0);
      o.Pmes = -GetDataFloat(EyeKey::FA_PeripheralFlat, 0);
      o.Psmes = -GetDataFloat(EyeKey::FA_PeripheralSteep, 0);
      o.Mmes = GetDataFloat(EyeKey::MMes, 0);
      o.Cmes = GetDataFloat(EyeKey::CMes, 0);
    }
  }

  // Measurements taken on a lens of another diameter or geometry say nothing about this one. The optic axis
  // is no measurement of the worn lens and stays.
  if (Position >= 1 && ComputeMode != cmFluoImg &&
      (HasImportantDiameterChange(0.5F) ||
       (ComputeMode == cmTopoResults &&
        GetDataInteger(EyeKey::Geometry1, -1) != GetDataInteger(EyeKey::old_Geometry, -1)))) {
    // The pointers make the loop clear the fields themselves. aDZOHMes and aDZOVMes were copied
    // earlier and keep their values here, but the run overwrites both before its final
    // computation.
    for (float* value :
         {&o.TLTCtrMes, &o.TLTR1Mes, &o.TLTR1sMes, &o.TLTR3Mes, &o.TLTR3sMes, &o.TargSphMes, &o.TargCylMes,
          &o.DiaZOHMes, &o.DiaZOVMes, &o.KMes, &o.Ksmes, &o.Pmes, &o.Psmes, &o.Mmes, &o.Cmes})
      *value = 0;
  }

  // A follow-up is computed from the worn lens and needs all six of its values; a first fit never
  // fills them, so checking them there would stop every run.
  if (!IsFirstLens)
    for (float value : {o.aK, o.aM, o.aP, o.aKs, o.aC, o.aPs}) requireValue(value);
  for (float value : {Result.CR, Result.CE, Result.CRs, Result.CEs, Result.diameter, Result.Sph, Result.Cyl})
    requireValue(value);
  // The steep radius may not exceed the flat one: CR 7.80 with CRs 7.95 ends the run with its own
  // message, while equal values pass.
  if (GreaterThanEps(Result.CRs, Result.CR)) {
    ManageMarquee(TIDMessage::ReversedKsFf, true);
    throw EAbort();
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Run

bool TEyeData::ComputeFluoOrResults(TComputeMode ComputeMode, bool UseTopoData) {
  // Called from the GUI's handlers: what the GUI libraries left in the vector registers would slow every
  // instruction of the lens computation and of the picture.
  ClearVectorUpperState();
  const TComputeMode m = ComputeMode;
  try {
    TValuesIN valuesIn;
    valuesIn.Initialize(0);
    valuesIn.ComputeMode = m;
    std::int32_t pattern = GetDataInteger(EyeKey::FluoCalculusMode, -1);

    if (m == cmFluoImg && !IsFLuoEnabled()) return false;

    const std::uint8_t family = LensType();
    const bool orthok = family == 2;
    // A follow-up needs a fluorescein pattern from 1 to 3. Without one, results still go ahead as
    // pattern 1 after a diameter change above 0.5; otherwise the picture gives way to an advice,
    // or the stored fluorescein results are emptied so that outdated ones do not remain.
    if (orthok && !IsFirstLens() && (m == cmFluoImg || m == cmFluoResults) && (pattern < 1 || pattern > 3)) {
      if (m == cmFluoResults && HasImportantDiameterChange(0.5F)) {
        pattern = 1;
      } else {
        if (m == cmFluoImg)
          ShowPictureText(*this, "AdviceSelectFluoCalculusMode", leAdvice);
        else
          EmptyOrthokResults(cmFluoResults);
        return false;
      }
    }
    // This ends the run before ValuesInFromEye can post its band message for a missing
    // eccentricity. The picture or the fluorescein results are emptied; in other modes the stored
    // results stay as they are.
    if (orthok && IsFirstLens() &&
        (std::isnan(GetDataFloat(EyeKey::EccentricityMerFlat, NaN)) ||
         std::isnan(GetDataFloat(EyeKey::EccentricityMerSteep, NaN)))) {
      if (m == cmFluoImg)
        ShowPictureText(*this, std::string(), leError);
      else if (m == cmFluoResults)
        EmptyOrthokResults(cmFluoResults);
      return false;
    }

    // Three ways to fill the input: previous results are computed as a first fit, pattern 2 as a
    // follow-up even at position 0, and everything else by the real position. Each GeomDef
    // override must come after the call, which resets and fills the whole input.
    if (m == cmPreviousResults) {
      ValuesInFromEye(UseTopoData, true, m, valuesIn);
      valuesIn.GeomDef = GeomDefToric;
    } else if (pattern == 2) {
      ValuesInFromEye(UseTopoData, false, m, valuesIn);
      valuesIn.GeomDef =
          m == cmFluoImg ? GeomDefToric : static_cast<std::uint8_t>(GetDataInteger(EyeKey::Geometry2, -1) & 0xFF);
    } else {
      ValuesInFromEye(UseTopoData, Position == 0, m, valuesIn);
      if (pattern == 3 && m == cmFluoImg) valuesIn.GeomDef = GeomDefToric;
    }

    std::unique_ptr<ILensComputation> computation = CreateLensComputation(family, valuesIn);
    if (!computation) return false;
    // From here on the input is changed through this reference; valuesIn is not read again.
    TValuesIN& input = computation->Input();
    TValuesINOrthoK& o = input.OrthoK;

    float dh = 6, dv = 6;
    if (orthok) {
      computation->SetCodeSiteEnabled(false);
      // The zone values are set aside and zeroed so that the trial computation runs without them;
      // they, or their replacements, go back in before the final one.
      float keptH = o.DiaZOHMes, keptV = o.DiaZOVMes;
      o.DiaZOHMes = o.DiaZOVMes = o.aDZOHMes = o.aDZOVMes = 0;

      if (o.KMP && m != cmFluoImg) {
        // The picture skips this correction because it shows the lens as worn. For results, the
        // over-refraction's sphere is taken off aM first, whatever the geometry.
        o.aM -= GetApplicableAdditionalRefraSph();
        if (input.GeomDef == GeomDefToric) {
          // The over-refraction's cylinder corrects the worn lens when its axis lies along the spectacle axis or
          // across it; axes are compared as lines, so 175 and 5 are 10 degrees apart. A cylinder of 0 has no
          // axis to compare; an axis compared with no spectacle axis lies nowhere known.
          const float refraAxe = RefraAXE;
          // Without a stored AR_Axe the spectacle axis stands in, giving a difference of 0 and so
          // a cylinder lying along it. For 175 and 5 the difference of 170 folds to min(170, 10) =
          // 10, still along.
          float d = std::fabs(GetDataFloat(EyeKey::AR_Axe, refraAxe) - refraAxe);
          if (!std::isnan(d)) {
            d = std::fmod(d, 180.0F);
            d = std::min(d, 180.0F - d);
          }
          const float cylinder = GetApplicableAdditionalRefraCyl();
          const bool along = !std::isnan(d) && LessOrEqualEps(d, 10);
          // After folding, d is at most 90, so the lower bound decides: axes 5 and 92 are 87 apart
          // and count as across.
          const bool across = !std::isnan(d) && GreaterOrEqualEps(d, 80) && LessOrEqualEps(d, 100);
          if (Same(cylinder, 0)) {
            // nothing to correct
          } else if (along) {
            o.aC -= cylinder;
          } else if (across) {
            o.aC += cylinder;
          } else {
            // A cylinder at an oblique or unknown axis leaves aC unchanged and only raises this
            // flag; the run itself goes on.
            LensCallSAPBlockPending = true;
          }
        }
        computation->ComputeOnce(0);
        // The next computation starts from this shifted value: aM 3.0 with KMes 0.2 gives 2.0. The
        // absolute value drops the sign.
        o.aM = std::fabs(o.aM - 5 * o.KMes);
      }
      computation->ComputeOnce(0);

      // This refers to data inside the computation, so everything needed from the trial must be
      // read before ComputeOnce runs again.
      const TDataOrthoK& first = computation->DataOrthoK();
      if (LensSubType() == lstOrthokM) {
        dh = first.GetDiaZOH();
        dv = first.GetDiaZOV();
      }
      // Zone values are stored as 5 minus the diameter: a DiaZOH of 5.6 gives -0.6. Subtypes other
      // than lstOrthokM keep the starting 6, hence -1.
      const float zf = 5 - dh, zs = 5 - dv;
      const std::string zofKey = WithDigit(EyeKey::ZOF, m), zosKey = WithDigit(EyeKey::ZOS, m);
      bool kept = false;
      // With the zones fixed, the lens's own values replace the stored pair as soon as either
      // differs, and also the pair set aside. When both already match, kept stays false and the
      // pair set aside is used.
      if (o.FixedDiaZO && !(Same(GetDataFloat(zofKey, 0), zf) && Same(GetDataFloat(zosKey, 0), zs))) {
        SetDataFloat(zofKey, zf);
        SetDataFloat(zosKey, zs);
        keptH = zf;
        keptV = zs;
        kept = true;
      }
      // Applies only when the pair was not just replaced. A missing or zero ZOS is first stored as
      // 1.4, while one already set, such as 0.8, stays; then the stored pair of this mode is used.
      if (!kept && Model() == lmVOKH && GreaterOrEqualEps(first.Zc, first.ZM)) {
        if (Same(GetDataFloat(zosKey, 0), 0)) SetDataFloat(zosKey, 1.4F);
        keptH = GetDataFloat(zofKey, 0);
        keptV = GetDataFloat(zosKey, 0);
      }
      computation->SetCodeSiteEnabled(true);
      // Both field pairs must carry the same values for the computation that follows, whose
      // outcome is shown or stored.
      o.DiaZOHMes = o.aDZOHMes = keptH;
      o.DiaZOVMes = o.aDZOVMes = keptV;
    } else {
      computation->ComputeDiffTLT();
    }

    if (m == cmFluoImg) {
      // The picture and the profiles are handed over shared: the controller may keep them after this run.
      auto picture = std::make_shared<TRgbaImage>();
      computation->ComputeFluo(128, *picture);
      if (IEyeRecordServices* record = EyeRecordOf(*this)) {
        record->SetImageFluo(picture, std::string(), leError);
        // The profiles are copied into a vector of their own, because the computation that holds
        // them is destroyed when this run returns.
        record->UpdateFluoDatas(std::make_shared<const std::vector<TFluoData>>(computation->DatasFluo()),
                                PicturePoints(Model()), input.KeraAxe);
      }
      return false;
    }
    if (!orthok) return false;

    computation->ComputeOnce(0);
    const TDataOrthoK& res = computation->DataOrthoK();
    // Rounding is on unless RoundResults is stored as 0 or less. It comes before the comparison,
    // so a difference that rounds away does not count as a change.
    const bool round = GetDataInteger(EyeKey::RoundResults, 1) > 0;
    const float values[] = {RoundToStep(round, res.ZK, 0.05F), RoundToStep(round, res.ZKs, 0.05F),
                            RoundToStep(round, res.ZP, 0.05F), RoundToStep(round, res.ZPs, 0.05F),
                            RoundToStep(round, res.ZM, 0.25F), RoundToStep(round, res.Zc, 0.25F)};
    bool changed = false;
    // All six are compared before any is stored; storing first would make each key equal its new
    // value, and no change would ever be reported.
    for (std::size_t i = 0; i < std::size(ResultKeys); ++i)
      if (!Same(values[i], GetDataFloat(WithDigit(ResultKeys[i], m), NaN))) changed = true;
    for (std::size_t i = 0; i < std::size(ResultKeys); ++i) SetDataFloat(WithDigit(ResultKeys[i], m), values[i]);
    SetDataFloat(WithDigit(EyeKey::DiaZOH, m), dh);
    SetDataFloat(WithDigit(EyeKey::DiaZOV, m), dv);
    const std::string suggestion = res.GeomSuggest == 0   ? TranslateConstant("Toric")
                                   : res.GeomSuggest == 1 ? TranslateConstant("Spheric")
                                                          : std::string();
    SetDataText(WithDigit(EyeKey::SuggestionGeometry, m), suggestion);
    const std::string geometryKey = WithDigit(EyeKey::Geometry, m);
    // The suggestion becomes the geometry only while none is stored, so an earlier choice survives
    // later runs although the suggestion text is refreshed each time.
    if (GetDataInteger(geometryKey, -1) == -1) SetDataInteger(geometryKey, res.GeomSuggest);
    SetDataFloat(WithDigit(EyeKey::SuggestionFleche, m), res.DiffFleche);
    return changed;
  } catch (const EAbort&) {
    // Caught ahead of std::exception, so that an aborted run ends without the error dialog below.
    return false;
  } catch (const ELensSimulationImpossible& e) {
    // A lens the simulation has no rule for: the picture area says so, no dialog at every keystroke.
    if (m == cmFluoImg) ShowPictureText(*this, e.what(), leError);
    return false;
  } catch (const std::exception& e) {
    ShowError(std::string(), &e);
    return false;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Result sets

void TEyeData::SelectResults(std::int32_t SelectedResults) {
  const std::int32_t n = SelectedResults;
  SetDataInteger(EyeKey::SelectedResults, n);
  if (n == 1 || n == 2) {
    // A value missing from the chosen set is copied as NaN, so nothing of the previously selected
    // set remains under the plain keys.
    for (std::string_view key : {EyeKey::CZ, EyeKey::M, EyeKey::PZ, EyeKey::CZs, EyeKey::A, EyeKey::PZs,
                                 EyeKey::SuggestionFleche, EyeKey::DiaZOH, EyeKey::DiaZOV, EyeKey::ZOF, EyeKey::ZOS})
      SetDataFloat(key, GetDataFloat(WithDigit(key, n), NaN));
    SetDataText(EyeKey::SuggestionGeometry, GetDataText(WithDigit(EyeKey::SuggestionGeometry, n), ""));
    SetDataInteger(EyeKey::Geometry, GetDataInteger(WithDigit(EyeKey::Geometry, n), -1));
    // Only a first lens takes its diameter from the set; on a follow-up the plain diameter is left
    // alone.
    if (IsFirstLens()) SetDataFloat(EyeKey::diameter, GetDataFloat(WithDigit(EyeKey::diameter, n), NaN));
  } else if (n == 3) {
    const bool round = GetDataInteger(EyeKey::RoundResults, 1) > 0;
    auto mean = [&](std::string_view Key, float Step) {
      // A value missing on either side makes the mean NaN. The mean is rounded again because it
      // can fall between two steps: 43.35 and 43.40 give 43.375. A Step of 0 stores it unrounded.
      const float value = (GetDataFloat(WithDigit(Key, 1), NaN) + GetDataFloat(WithDigit(Key, 2), NaN)) / 2;
      SetDataFloat(Key, Step > 0 ? RoundToStep(round, value, Step) : value);
    };
    mean(EyeKey::CZ, 0.05F);
    mean(EyeKey::M, 0.25F);
    mean(EyeKey::PZ, 0.05F);
    mean(EyeKey::CZs, 0.05F);
    mean(EyeKey::A, 0.25F);
    mean(EyeKey::PZs, 0.05F);
    mean(EyeKey::SuggestionFleche, 0);
    SetDataText(EyeKey::SuggestionGeometry, GetDataText(EyeKey::SuggestionGeometry2, ""));
    // Geometry cannot be averaged, so set 2 supplies it. IsResultsSelectable offers the mean only
    // when both sets have the same geometry, but this method does not check that itself.
    SetDataInteger(EyeKey::Geometry, GetDataInteger(EyeKey::Geometry2, -1));
    for (std::string_view key : {EyeKey::DiaZOH, EyeKey::DiaZOV, EyeKey::ZOF, EyeKey::ZOS})
      SetDataFloat(key, GetDataFloat(WithDigit(key, 1), NaN));
  } else {
    // Any other number, such as 0, empties the six lens values under the plain keys; geometry,
    // suggestion and zone entries keep what they had.
    EmptyOrthokResults(cmSelectedResults);
  }
}

bool TEyeData::IsResultsSelectable(TComputeMode ComputeMode) const {
  const int m = ComputeMode;
  if (m < 1 || m > 3) {
    std::cerr << "Type de résultat non sélectionnable\n";
    return false;
  }
  // The mean needs both sets selectable on their own and one known geometry in common; two missing
  // geometries are equal too, hence the test against -1.
  if (m == 3) {
    const std::int32_t geometry = GetDataInteger(EyeKey::Geometry1, -1);
    return IsResultsSelectable(cmTopoResults) && IsResultsSelectable(cmFluoResults) &&
           geometry == GetDataInteger(EyeKey::Geometry2, -1) && geometry != -1;
  }
  // CZ stands for the whole set, since a run stores the six values together and EmptyOrthokResults
  // clears them together.
  if (std::isnan(GetDataFloat(WithDigit(EyeKey::CZ, m), NaN))) return false;
  constexpr std::string_view keys[] = {EyeKey::CZ, EyeKey::M, EyeKey::PZ, EyeKey::CZs, EyeKey::A, EyeKey::PZs};
  constexpr std::string_view oldKeys[] = {EyeKey::old_CZ,  EyeKey::old_M, EyeKey::old_PZ,
                                          EyeKey::old_CZs, EyeKey::old_A, EyeKey::old_PZs};
  // A set is worth selecting only if it leads to another lens than the worn one: one value off by
  // more than 0.001 is enough, and with all six equal the diameter decides.
  for (std::size_t i = 0; i < std::size(keys); ++i)
    if (!Same(GetDataFloat(WithDigit(keys[i], m), NaN), GetDataFloat(oldKeys[i], NaN))) return true;
  return !Same(GetDataFloat(EyeKey::diameter, NaN), GetDataFloat(EyeKey::old_diameter, NaN));
}

void TEyeData::EmptyOrthokResults(TComputeMode ComputeMode) {
  // The selected set lives under the plain keys, the others under their digit. Storing NaN instead
  // of erasing the entry also keeps GetDataFloat from falling back to C for an emptied A.
  for (std::string_view key : ResultKeys)
    SetDataFloat(ComputeMode == cmSelectedResults ? std::string(key) : WithDigit(key, ComputeMode), NaN);
}
