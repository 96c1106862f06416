#pragma once
// The data model of one eye of one record position: the wearer's measurements for that eye, the lens worn
// before the fitting, the topography grids and the named lens values in three dictionaries. Every screen,
// report and the record JSON read and write it.
//
// The operations are spread over several source files by subject: UnitEyeData.cpp (values and questions),
// UnitEyeDataOptics.cpp (optical values), UnitEyeDataJson.cpp (record JSON), UnitEyeDataValidity.cpp (lens
// validity and model lists), UnitEyeDataTexts.cpp (lens texts and parameter grid).

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "UnitCommonTypes.h"
#include "UnitEyeDataKeys.h"
#include "UnitUserMessages.h"
#include "UnitVars.h"
#include "UnitWidgetSeams.h"

struct TLens;
class TJsonWriter;
struct TChangeSender;

// Which eccentricity RefreshResultingEcc adjusts.
enum TEcc : std::uint8_t { eccFlat, eccSteep };

// A grid of two text columns (the record editor's parameter grid).
class IGridSink {
 public:
  virtual ~IGridSink() = default;
  virtual void ClearRows() = 0;
  virtual void AddRow(const std::string& Column0, const std::string& Column1) = 0;
};

// Model lists: lens models in the order in which they are offered.
using TModelList = std::vector<TModel>;

class TEyeData {
 public:
  // Keys compared exactly, with case; one value per key; the enumeration order carries no meaning.
  using TDataFloat = std::map<std::string, float, std::less<>>;
  using TDataInteger = std::map<std::string, std::int32_t, std::less<>>;
  using TDataText = std::map<std::string, std::string, std::less<>>;

  static constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

  explicit TEyeData(bool AddUserMessages = false);
  ~TEyeData();
  TEyeData(const TEyeData&) = delete;
  TEyeData& operator=(const TEyeData&) = delete;

  // --- Fields, in declaration order. NaN marks a Single that was not entered.
  std::vector<std::string> AdviceOrErrors;  // translation keys collected by the last validity check
  std::int32_t KeraTopograph = 0;           // topographer of the keratometry (1 TMS-4, 2 Keratron, 3 Medmont)
  std::string CreationDate, LastPrintDate, LastOrderDate;
  std::int32_t EyeId = 0, UserId = 0, WearerId = 0, RecordId = 0;
  TEyeSide EyeSide = esLeft;
  std::int32_t Position = 0;  // 0 first fitting, n follow-up n
  float RefraSPH = NaN, RefraCYL = NaN, RefraAXE = NaN, RefraADD = NaN;
  float RefraDVO = 12.0F;  // vertex distance, mm
  bool RefraDom = false;
  std::int32_t RefraScaleVL = -1, RefraScaleVP = -1;
  float RefraVisualAcuityMonoVL = NaN, RefraVisualAcuityMonoVP = NaN;
  float RefraVisualAcuityBinoVL = NaN, RefraVisualAcuityBinoVP = NaN;
  float KeraKf = NaN, KeraEf = NaN, KeraAxe = NaN, KeraKs = NaN, KeraEs = NaN;
  float BioCor = NaN, BioDHIV = NaN, BioOuv = NaN, BioPup = NaN, BioH = NaN, BioSup = NaN, BioInf = NaN;
  std::int32_t BioEylidTone = -1;
  std::string OldName;
  float OldRO = NaN, Oldrp0 = NaN, OldOmega = NaN, OldSPH = NaN, OldCYL = NaN, OldAXE = NaN, OldAdd = NaN;
  bool HasTopo = false;
  TSpectrumArray TopoHeights{};
  TSpectrumArray TopoRadius{};
  TDataFloat DataFloat;
  TDataInteger DataInteger;
  TDataText DataText;
  std::unique_ptr<TUserMessages> UserMessages;  // only when created with user messages
  bool PreserveAdjustKerato = false;

  // --- Lifecycle
  // Empties the three dictionaries and puts the three default entries back.
  void ClearDatas();
  void ReInitOrthoK();

  // --- Typed access
  float GetDataFloat(std::string_view Key, float Default) const;
  std::int32_t GetDataInteger(std::string_view Key, std::int32_t Default) const;
  std::string GetDataText(std::string_view Key, std::string_view Default) const;
  bool GetDataBoolean(std::string_view Key, bool Default) const;
  bool DataIntegerExists(std::string_view Key) const;
  void SetDataFloat(std::string_view Key, float Value);
  void SetDataInteger(std::string_view Key, std::int32_t Value);
  void SetDataText(std::string_view Key, std::string_view Value);
  void SetDataBoolean(std::string_view Key, bool Value);
  void SetAdjustDiameter(bool MyopiaControl, float DiaZOFMes, float DiaZOSMes);

  // --- Identity and questions
  TModel Model() const;
  std::string ModelName() const;
  std::uint8_t LensType() const;  // 0 rigid, 1 soft, 2 orthokeratology, 255 none
  TLensSubType LensSubType() const;
  TModel PreviousModel() const;
  std::uint8_t PreviousLensType() const;
  std::int32_t PreviousGeometry() const;
  bool IsFirstLens() const { return Position == 0; }
  bool IsFollowUp() const { return Position > 0; }
  bool IsRigid() const { return LensType() == 0; }
  bool IsFlexible() const { return LensType() == 1; }
  bool IsOrthoK() const { return LensType() == 2; }
  bool IsRigidUni() const;
  bool IsRigidMulti() const;
  bool IsFLuoEnabled() const;
  bool IsFLuoAnalysisEnabled() const;
  bool IsTopoAnalysisEnabled() const;
  bool IsVokToric() const;
  bool HasImportantDiameterChange(float Offset) const;
  bool FollowUpOrthoKDiameterSet() const;
  std::int32_t TARedRingCase() const;
  bool TAIsCentered() const;
  bool TARedRingIsDouble() const;
  TAstigmatismRule GetAstigmatismRule() const;
  std::string GetAdvices() const;
  void ClearAdvices();

  // --- Optical values (results are Singles; NaN enters and leaves every formula)
  float GetDVOSph() const;
  float GetDVOCyl() const;
  float GetDVOAxe() const;
  float GetDVOAdd() const;
  float GetRefraSph() const;
  float GetRefraCyl() const;
  float GetRefraAxe() const;
  float GetRefraAdd() const;
  bool ApplyAdditionalRefractionVL() const;
  bool ApplyAdditionalRefractionVP() const;
  bool ApplyHalfAdditionalRefraction() const;
  float GetApplicableAdditionalRefraSph() const;
  float GetApplicableAdditionalRefraCyl() const;
  float GetLensSph() const;
  float GetLensCyl() const;
  bool IsSubjectToSphericalEquivalent() const;
  float GetKm() const;
  float GetAdjustKm() const;
  float GetCornealAstigmatism() const;
  void UpdateAdjustKeratometry(bool ForceUpdate);
  float RefreshResultingEcc(TEcc Ecc) const;
  float GetAnteriorCornealAstigmatism() const;
  float GetPosteriorTearAstigmatism() const;
  float GetAnteriorTearAstigmatism() const;
  float GetPosteriorLensAstigmatism() const;
  float GetResidualAstigmatism() const;
  float GetRp0DefaultR0() const;
  static float NonZeroAxis(float Axis);
  float GetInternalAstiCyl() const;
  float GetInternalAstiAxe() const;
  // Axe is -1 when the astigmatism cannot be computed (a value missing).
  void GetInternalAstigmatism(float& Cylinder, std::int32_t& Axe) const;
  static void Calc(float Cyl, float Axis, float CylOR, float AxisOR, float Rotation, float& C0total, float& C45total,
                   float& C1, float& A1);
  void GetToricOverRefraction(float& ResultingSphere, float& ResultingCylinder, float& ResultingAxis) const;

  // --- Record JSON
  // The record JSON of the record this eye and Other belong to (right eye under "od", left under "og").
  nlohmann::ordered_json RecordToJson(const TEyeData& Other) const;
  // The same as compact text: floats in their shortest round-trip form, integral values without fraction.
  std::string RecordToJsonText(const TEyeData& Other) const;
  // Writes the members of one eye object into an open object of the writer.
  void WriteEyeJson(TJsonWriter& Writer) const;
  nlohmann::ordered_json ImplodedOtherData() const;
  std::string ImplodedOtherDataText() const;
  // Reads an other-data text into the eye; throws when the text is not JSON.
  void ExplodeOtherData(std::string_view Data);

  // --- Lens validity and model lists
  bool IsLensValid();
  bool IsFieldValid(std::string_view Field, const TLens& Lens, bool IsNanValid) const;
  float RoundFieldToStep(std::string_view Field, const TLens& Lens) const;
  void SetRoundedLensParam(std::string_view Field);
  void SetParameterSettings(std::string_view Field, ILabelSink& FieldLabel, INumericEditor& FieldEdit) const;
  static void GetAllModels(std::uint8_t LensType, TModelList& Models);
  void GetVisibleModels(std::uint8_t LensType, TModelList& Models) const;
  void FillComboboxModel(std::uint8_t LensType, IComboSink& Combo, bool VisibleOnly, ILabelSink& WarningLabel) const;
  static void FillComboboxAdd(TModel Model, IComboSink& Combo);

  // --- Lens texts and parameter grid
  std::string GetParameterDisplayName(std::string_view Field) const;
  std::string AdditionText(bool PreviousLens) const;
  std::string StrResult(TResult ResultType, bool PreviousResult) const;
  void FillGrid(IGridSink& G, std::string_view ModelName) const;
  void AddGridRow(IGridSink& G, std::string_view Name, std::string_view FType) const;
  std::string CreationDateDisplay() const;
  std::string FollowUpDateDisplay() const;
  static std::string FormatLensValue(bool PlusSign, float Value);
  static std::string FormatAxisValue(float Value);

  // --- Computation input and run
  // Fills the computation input of this eye for a mode; throws EAbort (UnitEyeDataCompute.h) when a value the
  // run needs is missing, after posting the band message that says so.
  void ValuesInFromEye(bool UseTopoData, bool IsFirstLens, TComputeMode ComputeMode, TValuesIN& Result) const;
  // One run of the eye's lens family; True only when it computed an orthokeratology result set whose rounded
  // values differ from those stored for that mode.
  bool ComputeFluoOrResults(TComputeMode ComputeMode, bool UseTopoData);
  void SelectResults(std::int32_t SelectedResults);
  bool IsResultsSelectable(TComputeMode ComputeMode) const;
  void EmptyOrthokResults(TComputeMode ComputeMode);

  // --- Parameter refresh: the fitting rules run after every change of a measurement, model or lens value.
  void RefreshParameters(const TChangeSender& Sender, bool ResetValue, bool IsWearerAChild, bool UseTopoData);

 private:
  friend void JsonToRecord(const nlohmann::ordered_json& Record, TEyeData& LeftEye, TEyeData& RightEye);
  friend void JsonTextToRecord(std::string_view RecordText, TEyeData& LeftEye, TEyeData& RightEye);
  friend void ReadEyeJson(const nlohmann::ordered_json& Eye, std::string_view Side, TEyeData& EyeData,
                          const nlohmann::ordered_json& Record);
  void PutDefaultEntries();
  // Copies what the record JSON reader fills from Source (the rest of this eye stays as it is).
  void TakeRecordValues(TEyeData& Source);
};

// The two eyes of the open record and the side shown as active, owned by whoever holds the open record (the
// record editor). Opening a record replaces both eyes.
class TOpenRecord {
 public:
  std::unique_ptr<TEyeData> LeftEyeData;
  std::unique_ptr<TEyeData> RightEyeData;
  TEyeSide ActiveSide = esLeft;

  // LeftEyeData when ActiveSide is esLeft, else RightEyeData.
  TEyeData* ActiveEye() const;
  // LeftEyeData when ActiveSide is esRight, else RightEyeData.
  TEyeData* OtherEye() const;
};
