#pragma once
// Every key name of the eye data dictionaries (DataFloat, DataInteger, DataText).
// These names travel in the record JSON "lens" object and are stored by the server, so a misspelt key
// silently loses a value: code uses these constants, never a string literal. Each constant is spelt
// exactly like its key (the macros below make the identifier and the text one and the same token).

#include <array>
#include <string_view>

// The key lists are laid out by hand: the formatter finds no stable layout for a run of macro calls.

// Float keys (DataFloat).
// clang-format off
#define TESSALUNE_EYE_FLOAT_KEYS(X) \
  /* lens parameters of rigid and soft lenses */ \
  X(diameter) X(r0) X(rp0) X(axeint) X(sphere) X(cylinder) X(axeext) X(add) X(DiaT) X(old_diameter) X(old_r0) \
  X(old_rp0) X(old_axeint) X(old_sphere) X(old_cylinder) X(old_axeext) X(old_add) X(old_DiaT) \
  /* optional parameters */ \
  X(r1Optional) X(r2Optional) X(r3Optional) X(rp1Optional) X(rp2Optional) X(rp3Optional) X(Diameter1Optional) \
  X(Diameter2Optional) X(Diameter3Optional) X(PrismOptional) X(TcOptional) X(DiameteroOptional) \
  X(DiameteraoOptional) X(HVIOptional) X(HVPOptional) X(FpvVLOptional) X(SlabOffOptional) X(old_r1Optional) \
  X(old_r2Optional) X(old_r3Optional) X(old_rp1Optional) X(old_rp2Optional) X(old_rp3Optional) \
  X(old_Diameter1Optional) X(old_Diameter2Optional) X(old_Diameter3Optional) X(old_PrismOptional) \
  X(old_TcOptional) X(old_DiameteroOptional) X(old_DiameteraoOptional) X(old_HVIOptional) X(old_HVPOptional) \
  X(old_FpvVLOptional) X(old_SlabOffOptional) \
  /* orthokeratology lens and its result sets (1 topography, 2 fluorescein, 4 previous lens) */ \
  X(CZ) X(CZs) X(M) X(A) X(PZ) X(PZs) X(C) X(DiaZOH) X(DiaZOV) X(ZOF) X(ZOS) X(SuggestionFleche) X(CZ1) X(CZs1) \
  X(M1) X(A1) X(PZ1) X(PZs1) X(DiaZOH1) X(DiaZOV1) X(ZOF1) X(ZOS1) X(SuggestionFleche1) X(CZ2) X(CZs2) X(M2) \
  X(A2) X(PZ2) X(PZs2) X(DiaZOH2) X(DiaZOV2) X(ZOF2) X(ZOS2) X(SuggestionFleche2) X(CZ4) X(CZs4) X(M4) X(A4) \
  X(PZ4) X(PZs4) X(DiaZOH4) X(DiaZOV4) X(ZOF4) X(ZOS4) X(SuggestionFleche4) X(diameter1) X(diameter2) X(old_CZ) \
  X(old_CZs) X(old_M) X(old_A) X(old_C) X(old_PZ) X(old_PZs) X(old_ZOF) X(old_ZOS) \
  /* keratometry as used by the fitting */ \
  X(KeratometryMerFlat) X(KeratometryMerSteep) X(EccentricityMerFlat) X(EccentricityMerSteep) \
  /* orthokeratology measurements */ \
  X(TLTCtrMes) X(TLTR1Mes) X(TLTR1sMes) X(TLTR3Mes) X(TLTR3sMes) X(TargSphMes) X(TargCylMes) X(KMes) X(KsMes) \
  X(MMes) X(CMes) X(KMes1) X(KsMes1) X(PMes1) X(PsMes1) X(MMes1) X(CMes1) X(Sph_mes) X(Ep_mes) \
  X(BioLensDiameterAdjust) X(DiaZOHMes) X(DiaZOVMes) X(old_TLTCtrMes) X(old_TLTR1Mes) X(old_TLTR1sMes) \
  X(old_TLTR3Mes) X(old_TLTR3sMes) \
  /* fluorescein analysis of a rigid follow-up */ \
  X(FA_Central) X(FA_PeripheralFlat) X(FA_PeripheralSteep) X(IF_r0) X(IF_rp0) \
  /* refraction over the lens */ \
  X(AR_Sph) X(AR_Cyl) X(AR_Axe) X(AR_Add) X(ExpectedRefraSph) X(ExpectedRefraCyl) X(ExpectedRefraAxe) \
  /* follow-up observations */ \
  X(BioValuesRotation) X(ComplainsVI_Add) X(ComplainsVP_Add) X(NbNights) X(NbSleepingHours) X(VL) X(VP) \
  X(VA_VL) X(VA_VP) X(BI_VA_VL) X(BI_VA_VP)
// clang-format on

// Integer keys (DataInteger); Booleans are stored as 1 and 0.
// clang-format off
#define TESSALUNE_EYE_INTEGER_KEYS(X) \
  X(model_id) X(old_model_id) X(Geometry) X(Geometry1) X(Geometry2) X(Geometry4) X(old_Geometry) \
  X(SelectedResults) X(RoundResults) X(FluoCalculusMode) X(MyopiaControl) X(MA) X(OpticAxe) \
  X(ControlInAfternoon) X(PrismStabilization) X(SCALE_VL) X(SCALE_VP) X(WearerSatisfaction) X(HalosComplain) \
  X(BioLensDiameter) \
  /* follow-up observations */ \
  X(BioValues3h9h) X(BioValuesComfort) X(BioValuesDiameter) X(BioValuesHighView) \
  X(BioValuesHorizontalCentering) X(BioValuesHyperemia) X(BioValuesLensGetsBackDown) X(BioValuesMobility) \
  X(BioValuesPushUp) X(BioValuesRotationList) X(BioValuesStaining) X(BioValuesVerticalCentering) \
  X(BioValuesWettability) X(BioCornealSegment) X(BioCornealStaining) X(BioMobility) \
  X(OptimizationAlignedPointsPosition) X(OptimizationCenteringLC) X(OptimizationFluorescein) \
  X(OptimizationMobility) X(OptimizationMotionRange) X(OptimizationTranslation) X(OptimizationWettability) \
  /* complaint flags */ \
  X(ComplainsComfort) X(ComplainsEdges) X(ComplainsHalos) X(ComplainsInstableVision) X(ComplainsLoss) \
  X(ComplainsVI) X(ComplainsVL) X(ComplainsVL_ChinLift) X(ComplainsVL_ChinLower) X(ComplainsVL_ChinNone) \
  X(ComplainsVP) X(ComplainsWater) \
  /* topography-analysis answers */ \
  X(TopographyAnalysisComplete) X(TopographyAnalysisBRCentered) X(TopographyAnalysisBRDecentered) \
  X(TopographyAnalysisBRDegree) X(TopographyAnalysisGeometry) X(TopographyAnalysisQuality) \
  X(TopographyAnalysisKPS) X(TopographyAnalysisKPSControl) X(TopographyAnalysisRRCase) \
  X(TopographyAnalysisRROblique) X(TopographyAnalysisRRSingleOrDouble) X(TopographyAnalysisDiameter) \
  X(TopographyAnalysisDiameterMore) X(TopographyAnalysisDiameterTooLarge)
// clang-format on

// Text keys (DataText).
// clang-format off
#define TESSALUNE_EYE_TEXT_KEYS(X) \
  X(material) X(material_color) X(old_material) X(old_material_color) X(trigram) X(creation_date) \
  X(SuggestionGeometry) X(SuggestionGeometry1) X(SuggestionGeometry2) X(SuggestionGeometry4)
// clang-format on

#define TESSALUNE_EYE_KEY_CONSTANT(name) static constexpr std::string_view name{#name};
#define TESSALUNE_EYE_KEY_ITEM(name) std::string_view{#name},

// The key names: EyeKey::diameter is "diameter", EyeKey::old_model_id is "old_model_id", and so on.
struct EyeKey {
  TESSALUNE_EYE_FLOAT_KEYS(TESSALUNE_EYE_KEY_CONSTANT)
  TESSALUNE_EYE_INTEGER_KEYS(TESSALUNE_EYE_KEY_CONSTANT)
  TESSALUNE_EYE_TEXT_KEYS(TESSALUNE_EYE_KEY_CONSTANT)

  // The prefix of the previous (worn) lens's values, and the suffix of an optional lens parameter.
  static constexpr std::string_view OldPrefix{"old_"};
  static constexpr std::string_view OptionalSuffix{"Optional"};
};

// The known keys of each dictionary (the dictionaries accept others too: the list is open).
inline constexpr std::array EyeFloatKeys{TESSALUNE_EYE_FLOAT_KEYS(TESSALUNE_EYE_KEY_ITEM)};
inline constexpr std::array EyeIntegerKeys{TESSALUNE_EYE_INTEGER_KEYS(TESSALUNE_EYE_KEY_ITEM)};
inline constexpr std::array EyeTextKeys{TESSALUNE_EYE_TEXT_KEYS(TESSALUNE_EYE_KEY_ITEM)};

#undef TESSALUNE_EYE_KEY_CONSTANT
#undef TESSALUNE_EYE_KEY_ITEM
