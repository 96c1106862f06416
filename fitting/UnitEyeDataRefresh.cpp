// The parameter refresh of an eye: the steps common to every lens family, the orthokeratology rules and the
// final checks. The rigid and soft rules are in UnitEyeDataRefreshRigid.cpp.

#include "UnitEyeDataRefresh.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "UnitChangeSender.h"
#include "UnitClientServices.h"
#include "UnitControlNames.h"
#include "UnitEyeData.h"
#include "UnitMarqueeBand.h"
#include "UnitMath.h"
#include "UnitWarningOrder.h"
#include "VectorState.h"

// Both flags are cleared when RefreshParameters starts and displayed by FinalChecks at its end.
// They are global, not per eye, so they describe the eye refreshed last.
bool LensCallSAPBlockPending = false;
bool LensCallSAPAdvicePending = false;

namespace {

constexpr float NaN = TEyeData::NaN;

std::string Lower(std::string_view Text) {
  std::string lower(Text);
  // The unsigned char parameter matters: std::tolower is undefined for the negative values a plain
  // char may hold.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// The eye's own computation runs.
class TEyeComputations final : public IRefreshComputations {
 public:
  bool ComputeFluoOrResults(TEyeData& Eye, TComputeMode ComputeMode, bool UseTopoData) override {
    return Eye.ComputeFluoOrResults(ComputeMode, UseTopoData);
  }
  void EmptyOrthokResults(TEyeData& Eye, TComputeMode ComputeMode) override { Eye.EmptyOrthokResults(ComputeMode); }
  bool IsResultsSelectable(const TEyeData& Eye, TComputeMode ComputeMode) override {
    return Eye.IsResultsSelectable(ComputeMode);
  }
  void SelectResults(TEyeData& Eye, std::int32_t SelectedResults) override { Eye.SelectResults(SelectedResults); }
};

// Returns the pointer by reference so that TRefreshComputationsScope can swap it. The
// function-local statics exist from the first call, whatever the initialization order of other
// files.
IRefreshComputations*& CurrentComputations() {
  static TEyeComputations eyeComputations;
  static IRefreshComputations* current = &eyeComputations;
  return current;
}

// A missing value counts as 0, so the sum becomes the delta itself and not NaN.
void Add(TEyeData& Eye, std::string_view Key, float Delta) { Eye.SetDataFloat(Key, Eye.GetDataFloat(Key, 0) + Delta); }

// Corrections of the worn lens from the red ring of the topography: which meridian flattens, and on a centred
// lens which peripheral zone follows.
void ApplyRedRing(TEyeData& Eye, TAstigmatismRule Rule) {
  const std::int32_t c = Eye.TARedRingCase();
  const bool isDouble = Eye.TARedRingIsDouble();
  const bool centred = Eye.TAIsCentered();
  // The stronger ring cases 5, 52 and 53 move by 0.1, the others that use this step by 0.05.
  const float s = (c == 5 || c == 52 || c == 53) ? 0.1F : 0.05F;
  // Lowers the K correction of a meridian and, on a centred lens, raises its P correction by the
  // same amount.
  auto flatten = [&](std::string_view K, std::string_view P) {
    Add(Eye, K, -s);
    if (centred) Add(Eye, P, s);
  };
  auto shiftP = [&](std::string_view P) {
    if (centred) Add(Eye, P, s);
  };
  if (c == 4 || c == 5) {
    // The double-ring answer matters for case 4 alone; case 5 is handled as a single ring either
    // way.
    const bool single = !isDouble || c == 5;
    if (Rule == arFollowRule) {
      // For a double ring the K values stay and the P of the other meridian moves. With case 4,
      // follow rule, single ring and a centred lens, KMes1 falls by 0.05 and PMes1 rises by 0.05.
      single ? flatten(EyeKey::KMes1, EyeKey::PMes1) : shiftP(EyeKey::PsMes1);
    } else if (Rule == arAgainstRule) {
      single ? flatten(EyeKey::KsMes1, EyeKey::PsMes1) : shiftP(EyeKey::PMes1);
    }
  } else if (c == 7) {
    // Case 7 raises both peripheral corrections whatever the astigmatism rule and leaves K alone;
    // off centre it changes nothing.
    if (centred) {
      Add(Eye, EyeKey::PMes1, 0.1F);
      Add(Eye, EyeKey::PsMes1, 0.1F);
    }
  } else if (c == 42 || c == 52) {
    // Cases 42 and 52 mirror 4 and 5 with the two meridians exchanged.
    const bool single = !isDouble || c == 52;
    if (Rule == arFollowRule) {
      single ? flatten(EyeKey::KsMes1, EyeKey::PsMes1) : shiftP(EyeKey::PMes1);
    } else if (Rule == arAgainstRule) {
      single ? flatten(EyeKey::KMes1, EyeKey::PMes1) : shiftP(EyeKey::PsMes1);
    }
  } else if ((c == 43 || c == 53) && Rule == arOblique) {
    const bool single = !isDouble || c == 53;
    // A missing answer reads as -1 and is therefore taken as the steep meridian; only 0 selects
    // the flat one.
    const bool steep = Eye.GetDataInteger(EyeKey::TopographyAnalysisRROblique, -1) != 0;
    if (single)
      steep ? flatten(EyeKey::KsMes1, EyeKey::PsMes1) : flatten(EyeKey::KMes1, EyeKey::PMes1);
    else
      shiftP(steep ? EyeKey::PMes1 : EyeKey::PsMes1);
  }
}

void RefreshOrthoK(TEyeData& Eye, TRefreshRun& Run, bool IsWearerAChild) {
  IRefreshComputations& computations = RefreshComputations();
  const std::string& name = Run.SenderName;

  // 1. Myopia control: a child's first lens takes the practitioner's preference; any other reset of a first
  // lens starts without it. The box and the zone diameters it fixes are the practitioner's own choice and stay.
  const bool myopiaSender = name == ControlName::CheckBoxMyopia || name == ControlName::EditNumericDiameterZOF ||
                            name == ControlName::EditNumericDiameterZOS;
  if (Run.ResetValue && Eye.IsFirstLens() && IsWearerAChild && Eye.Model() == lmVOKM && !myopiaSender) {
    Eye.SetDataBoolean(EyeKey::MyopiaControl, RefreshPreferences().MyopiaControl);
  } else if (Run.ResetValue && Eye.IsFirstLens() && name != ControlName::ComboBoxModels && !myopiaSender) {
    // This branch also catches a child whose model is not lmVOKM. Changing the model is exempt, so
    // the choice survives a switch of model.
    Eye.SetDataBoolean(EyeKey::MyopiaControl, false);
    for (std::string_view key : {EyeKey::ZOF, EyeKey::ZOS, EyeKey::ZOF1, EyeKey::ZOS1, EyeKey::ZOF2, EyeKey::ZOS2})
      Eye.SetDataFloat(key, NaN);
  }

  // 2. Diameter of the fluorescein result set from the visible iris diameter.
  if ((std::isnan(Eye.GetDataFloat(EyeKey::diameter2, NaN)) || name == ControlName::NbBioCor ||
       name == ControlName::NbBioDHIV || name == ControlName::ComboBoxModels) &&
      !std::isnan(Eye.BioDHIV)) {
    // An iris diameter of 11.8 gives 11.0; 12.6 gives 11.8, which the limits below cut to 11.6.
    // The result stays within 10.0 to 11.6.
    float d = NearestStepMultiple(Eye.BioDHIV - 0.8F, 0.2F);
    if (!(d > 10.0F)) d = 10.0F;
    if (!(d < 11.6F)) d = 11.6F;
    Eye.SetDataFloat(EyeKey::diameter2, d);
  }

  // Records whether this run recomputed a result set; step 5 then drops the stored selection in
  // favour of a new choice.
  bool topoChanged = false;
  bool fluoChanged = false;

  // 3. Follow-up: corrections of the worn lens from the topography analysis.
  if (!Eye.IsFirstLens()) {
    ManageMarquee(TIDMessage::ControlHourRequired, Eye.GetDataInteger(EyeKey::ControlInAfternoon, -1) == -1);
    // Starts again from the worn lens on each run, because the decentration branch below may set
    // the geometry to 0.
    Eye.SetDataInteger(EyeKey::Geometry1, Eye.PreviousGeometry());
    const TAstigmatismRule rule = Eye.GetAstigmatismRule();
    if (Eye.GetDataBoolean(EyeKey::TopographyAnalysisComplete, false)) {
      // Each degree of decentration is worth 0.05, so degree 2 shifts a peripheral zone by 0.10.
      const float deg = static_cast<float>(Eye.GetDataInteger(EyeKey::TopographyAnalysisBRDegree, -1)) * 0.05F;
      float pFlat = 0, pSteep = 0;
      bool computing = true;
      const std::int32_t dec = Eye.GetDataInteger(EyeKey::TopographyAnalysisBRDecentered, -1);
      // Despite the name of the key, the answer 1 is the one treated as decentred.
      const bool decentred = Eye.GetDataInteger(EyeKey::TopographyAnalysisBRCentered, -1) == 1;
      const bool geometryAnswer = Eye.GetDataInteger(EyeKey::TopographyAnalysisGeometry, -1) == 1;

      if (decentred && geometryAnswer) {
        const bool follow = rule == arFollowRule, against = rule == arAgainstRule;
        // An oblique astigmatism or direction 4 favours no meridian, so both peripheral
        // corrections move together.
        if (rule == arOblique || dec == 4) {
          pFlat = pSteep = -deg;
        } else if (dec == 1) {
          // Direction 1 lowers the flat zone under the follow rule and the steep zone under the
          // against rule; any other rule leaves both at 0. Directions 2 and 3 act on the opposite
          // meridian, with 2 raising it.
          if (follow) pFlat = -deg;
          if (against) pSteep = -deg;
        } else if (dec == 2) {
          if (follow) pSteep = deg;
          if (against) pFlat = deg;
        } else if (dec == 3) {
          if (follow) pSteep = -deg;
          if (against) pFlat = -deg;
        }
      } else if (decentred) {
        // This call has to precede the reading of PZ4 and PZs4, so that the comparison looks at
        // the values it leaves there.
        computations.ComputeFluoOrResults(Eye, cmPreviousResults, false);
        if (GreaterOrEqualEps(Eye.GetDataFloat(EyeKey::PZ4, NaN) - Eye.GetDataFloat(EyeKey::PZs4, NaN), 0.15F)) {
          // A toricity of at least 0.15 is answered by a change of geometry with no P correction.
          // The 0 written here is also what lets step 5 prefer the topography set over the
          // fluorescein set.
          Eye.SetDataInteger(EyeKey::Geometry1, 0);
        } else {
          pFlat = (dec == 1 || dec == 3 || dec == 4) ? -deg : dec == 2 ? deg : 0;
          pSteep = pFlat;
        }
      }

      float k = 0;
      // Quality gives one K correction for both meridians: negative below 4, positive above.
      // Quality 4 or a missing one leaves it at 0.
      switch (Eye.GetDataInteger(EyeKey::TopographyAnalysisQuality, -1)) {
        case 1:
          // A missing answer is -1 and so counts as non-zero: the order is blocked and no
          // topography lens is computed. Only an explicit 0 allows the correction of -0.1.
          if (Eye.GetDataInteger(EyeKey::TopographyAnalysisKPS, -1) != 0) {
            LensCallSAPBlockPending = true;
            computing = false;
          } else {
            k = -0.1F;
          }
          break;
        case 2:
        case 3: k = -0.05F; break;
        case 5:
        case 6: k = 0.05F; break;
        case 7: k = 0.1F; break;
        default: break;
      }

      if (computing) {
        ManageMarquee(TIDMessage::TopographyAnalysisIncoherent, false);
        // The four corrections are overwritten, not added to, so repeated refreshes do not pile
        // them up.
        Eye.SetDataFloat(EyeKey::KMes1, k);
        Eye.SetDataFloat(EyeKey::KsMes1, k);
        Eye.SetDataFloat(EyeKey::PMes1, pFlat);
        Eye.SetDataFloat(EyeKey::PsMes1, pSteep);
        // The red ring adds to the base corrections, so it must follow the writes above and
        // precede the computation. Quality 2 with case 4, follow rule and a single ring ends at
        // KMes1 = -0.05 - 0.05 = -0.10.
        if (geometryAnswer) ApplyRedRing(Eye, rule);
        topoChanged = computations.ComputeFluoOrResults(Eye, cmTopoResults, false);
      } else {
        // A blocked analysis must leave neither an old result nor old corrections behind for step
        // 5 to pick up.
        computations.EmptyOrthokResults(Eye, cmTopoResults);
        for (std::string_view key : {EyeKey::KMes1, EyeKey::KsMes1, EyeKey::PMes1, EyeKey::PsMes1})
          Eye.SetDataFloat(key, 0);
      }
    }
  }

  // 4. Fluorescein result set.
  if (Eye.FollowUpOrthoKDiameterSet())
    fluoChanged = computations.ComputeFluoOrResults(Eye, cmFluoResults, false);
  else
    computations.EmptyOrthokResults(Eye, cmFluoResults);

  // 5. Which result set becomes the lens.
  const bool t = computations.IsResultsSelectable(Eye, cmTopoResults);
  const bool f = computations.IsResultsSelectable(Eye, cmFluoResults);
  std::int32_t choice = -1;
  std::string advice;
  if (t && f) {
    // With both sets available the topography set wins only when the analysis turned a worn
    // geometry 1 into 0 for a decentred lens; otherwise the fluorescein set is taken. The mask
    // compares the low byte alone, and a missing geometry (-1) gives 255, not 0.
    if (Eye.PreviousGeometry() == 1 && Eye.GetDataInteger(EyeKey::TopographyAnalysisBRCentered, -1) == 1 &&
        (Eye.GetDataInteger(EyeKey::Geometry1, -1) & 0xFF) == 0) {
      choice = 1;
      advice = "AdviceTopoResult";
    } else {
      choice = 2;
      advice = "AdviceFluoResult";
    }
  } else if (t) {
    choice = 1;
  } else if (f) {
    choice = 2;
  }
  // The first position takes set 2 regardless of the choice worked out above.
  if (Eye.Position == 0) {
    computations.SelectResults(Eye, 2);
  } else {
    const std::int32_t stored = Eye.GetDataInteger(EyeKey::SelectedResults, -1);
    // A selection already stored is kept while nothing was recomputed; a changed set or a stored
    // value below 1 brings back the choice above, which is -1 when neither set is selectable.
    computations.SelectResults(Eye, (stored < 1 || topoChanged || fluoChanged) ? choice : stored);
  }
  // The order carries the advice's translation key: the frame that shows it follows a language change.
  SendWarningOrder(&Eye, TWarningOrder::create(1, advice));

  // 6.
  if (Eye.Model() == lmVOKSendral && LessThanEps(Eye.RefraSPH, -4)) LensCallSAPBlockPending = true;
}

// Checks of the orthokeratology result sets. Only an orthokeratology lens is checked: values an earlier
// orthokeratology model left in the eye must not block a rigid or soft order.
void FinalChecks(TEyeData& Eye) {
  const bool orthok = Eye.LensType() == 2;
  // Flags a geometry 0 lens whose two peripheral values differ by less than 0.15, such as 7.80 and
  // 7.70. The NaN test is needed because two missing values both read as 0 and would look too
  // close.
  auto toricTooClose = [&](std::string_view Geometry, std::string_view PZ, std::string_view PZs) {
    return orthok && (Eye.GetDataInteger(Geometry, -1) & 0xFF) == 0 &&
           LessThanEps(std::fabs(Eye.GetDataFloat(PZ, 0) - Eye.GetDataFloat(PZs, 0)), 0.15F) &&
           !std::isnan(Eye.GetDataFloat(PZ, NaN));
  };
  const bool set1 = toricTooClose(EyeKey::Geometry1, EyeKey::PZ1, EyeKey::PZs1);
  const bool set2 = toricTooClose(EyeKey::Geometry2, EyeKey::PZ2, EyeKey::PZs2);
  // Called with false as well, so a message raised by an earlier run disappears once the condition
  // is gone, including after a change to a rigid or soft lens.
  ManageMarquee(TIDMessage::ErrorOrthokPDifference, set1 || set2);
  // Either set raises the message, but only the first blocks the order.
  if (set1) LensCallSAPBlockPending = true;

  const std::int32_t selected = Eye.GetDataInteger(EyeKey::SelectedResults, -1);
  // Checks only the set that is selected, so it must run after step 5. P may lie up to 0.05 below
  // K: with K at 7.80, 7.76 passes and 7.70 is reported. Two missing values read as 0 and raise
  // nothing.
  const bool pLowerThanK =
      orthok &&
      ((LessThanEps(Eye.GetDataFloat(EyeKey::PZ1, 0), Eye.GetDataFloat(EyeKey::CZ1, 0) - 0.05F) && selected == 1) ||
       (LessThanEps(Eye.GetDataFloat(EyeKey::PZ2, 0), Eye.GetDataFloat(EyeKey::CZ2, 0) - 0.05F) && selected == 2));
  ManageMarquee(TIDMessage::ErrorPLowerThanK, pLowerThanK);
  // Shown last, because the rules and the toricity check above may still raise the flag.
  ManageMarquee(TIDMessage::LensCallSAPBlock, LensCallSAPBlockPending);
  ManageMarquee(TIDMessage::LensCallSAPAdvice, LensCallSAPAdvicePending);
}

}  // namespace

bool TRefreshRun::Changed(std::string_view Parameter) const {
  return std::find(ChangedParameters.begin(), ChangedParameters.end(), Parameter) != ChangedParameters.end();
}

void TRefreshRun::AddChanged(std::string_view Parameter) {
  // Keeps the names unique and in the order in which they first changed.
  if (!Changed(Parameter)) ChangedParameters.emplace_back(Parameter);
}

IRefreshComputations& RefreshComputations() { return *CurrentComputations(); }

TAdvisorPreferences RefreshPreferences() {
  // Without client services the default preferences apply, so a refresh can run without them.
  return HasClientServices() ? ClientServices().AdvisorPreferences() : TAdvisorPreferences{};
}

// Keeps a pointer only: the given object must outlive the scope, and nested scopes must end in
// reverse order for the right predecessor to return.
TRefreshComputationsScope::TRefreshComputationsScope(IRefreshComputations& Computations)
    : FPrevious(std::exchange(CurrentComputations(), &Computations)) {}

TRefreshComputationsScope::~TRefreshComputationsScope() { CurrentComputations() = FPrevious; }

bool WidenResetValue(const TChangeSender& Sender, bool ResetValue) {
  // A reset is only ever widened: a true passed in stays true on each path. Without a sender there
  // is nothing to judge by, so the caller's value stands.
  if (!Sender.Given) return ResetValue;
  const std::string& name = Sender.Name;
  if (name == ControlName::ComboBoxModels) return ResetValue;
  // The editor prefix is cut off to compare the rest with the parameter names, ignoring case. The
  // length check avoids the exception substr throws when the start lies beyond the end.
  const std::string suffix = Lower(name.size() > ControlName::EditorPrefixLength
                                       ? std::string_view(name).substr(ControlName::EditorPrefixLength)
                                       : std::string_view());
  for (std::string_view parameter : ControlName::ParameterNames)
    if (suffix == Lower(parameter)) return ResetValue;
  if (std::string_view(name).substr(0, ControlName::ButtonPrefix.size()) == ControlName::ButtonPrefix)
    return ResetValue;
  // What remains is an input other than a lens parameter, a button or the model list, and such a
  // change calls for recalculating the lens.
  return true;
}

void TEyeData::RefreshParameters(const TChangeSender& Sender, bool ResetValue, bool IsWearerAChild, bool UseTopoData) {
  // Every computation started here runs without the topography grids, whatever the record editor's switch says.
  (void)UseTopoData;
  ClearVectorUpperState();  // as for the picture (UnitEyeDataCompute)

  // Common start.
  LensCallSAPBlockPending = false;
  LensCallSAPAdvicePending = false;
  TRefreshRun run;
  // The run only points to the sender and so must not be kept beyond this call.
  run.Sender = &Sender;
  run.SenderName = Sender.Name;
  ManageMarquee(TIDMessage::IncoherentBiometry, false);
  run.IsAcuityCombo = std::find(ControlName::AcuityCombos.begin(), ControlName::AcuityCombos.end(),
                                std::string_view(Sender.Name)) != ControlName::AcuityCombos.end();
  // The rules read the widened value from the run; the parameter itself is not used after this
  // point.
  run.ResetValue = WidenResetValue(Sender, ResetValue);

  if (run.ResetValue && Sender.Given && (Sender.IsFromKera || Sender.IsModelCombo)) {
    // New measurements overwrite the adjusted values in every case. A change of model does so
    // unless PreserveAdjustKerato is set, and then still fills in missing ones.
    UpdateAdjustKeratometry(Sender.IsFromKera ? true : !PreserveAdjustKerato);
    // The TLT measurements are dropped for orthokeratology unless they come from a Keratron; even
    // those go when a later position keeps the model of the previous one.
    if (LensType() == 2 && (KeraTopograph != 2 || (Position != 0 && Model() == PreviousModel())))
      for (std::string_view key :
           {EyeKey::TLTCtrMes, EyeKey::TLTR1Mes, EyeKey::TLTR1sMes, EyeKey::TLTR3Mes, EyeKey::TLTR3sMes})
        SetDataFloat(key, NaN);
  }

  // Read after UpdateAdjustKeratometry, so that the rules see the adjusted values and not those
  // from before the change.
  run.Kf = GetDataFloat(EyeKey::KeratometryMerFlat, NaN);
  run.Ks = GetDataFloat(EyeKey::KeratometryMerSteep, NaN);
  run.Ef = GetDataFloat(EyeKey::EccentricityMerFlat, NaN);
  run.Es = GetDataFloat(EyeKey::EccentricityMerSteep, NaN);
  run.Lens = LensCatalog.GetLens(Model());

  // Types 0 and 1 share one set of rules. An unknown type changes no parameters here but still
  // goes through the final checks, which clear old messages.
  switch (LensType()) {
    case 0:
    case 1: RefreshRigidAndSoftParameters(*this, run); break;
    case 2: RefreshOrthoK(*this, run, IsWearerAChild); break;
    default: break;
  }

  FinalChecks(*this);
}
