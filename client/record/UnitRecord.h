#pragma once
// The eye-record controller of one opened record: it owns the lens frames (one per lens family and track)
// and the fitting dialogs they share, places the frame of the chosen family and track into the record
// editor's container, and is the one door through which the editor and the eye data model reach the values
// of the active frame by name.
//
// States: no family (nothing shown) -> a family (LensType 0, 1 or 2; no track, nothing shown) -> a track (the
// family's item 0 or 1 shown). Setting the family always goes back to "no track".

#include <QImage>
#include <QObject>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "UnitClientServices.h"
#include "UnitCommonTypes.h"
#include "RecordFittingDialogs.h"

class QWidget;
class IEyeSource;
class TFrameLens;

// The values of the shared fitting dialogs that the controller routes come from the record's real dialogs
// (RecordFittingDialogs) in the program; a record built without them (TBaseRecordParts) keeps them in memory.
class TSharedDialogValues : public ISharedFittingDialogs {
 public:
  float TearsMeniscus(bool AnalyseFluo, std::string_view Name) override;
  void SetTearsMeniscus(bool AnalyseFluo, std::string_view Name, float Value) override;
  float SuggestionFleche() override { return FSuggestionFleche; }
  void SetSuggestionFleche(float Value) override { FSuggestionFleche = Value; }
  std::string SuggestionGeometry() override { return FSuggestionGeometry; }
  void SetSuggestionGeometry(const std::string& Value) override { FSuggestionGeometry = Value; }
  bool PrismStabilization() override { return FPrism; }
  void SetPrismStabilization(bool Value) override { FPrism = Value; }
  bool HalosComplain() override { return FHalos; }
  void SetHalosComplain(bool Value) override { FHalos = Value; }
  float NbNights() override { return FNights; }
  void SetNbNights(float Value) override { FNights = Value; }
  float NbSleepingHours() override { return FHours; }
  void SetNbSleepingHours(float Value) override { FHours = Value; }

 private:
  static int Index(std::string_view Name);
  std::array<float, 5> FMeniscusFluo{}, FMeniscusAdjust{};
  float FSuggestionFleche = 0, FNights = 0, FHours = 0;
  std::string FSuggestionGeometry;
  bool FPrism = false, FHalos = false;
};

// What an opened record is built from. The program's are the frames feature's five frames and its fitting dialogs
// (the composition root gives them); the tests give their own.
class IRecordParts {
 public:
  virtual ~IRecordParts() = default;
  // The frame of a lens family (0 rigid, 1 soft, 2 orthokeratology) for a track (0 first lens, 1 every follow-up).
  virtual std::unique_ptr<TFrameLens> MakeLensFrame(int LensType, int Track) = 0;
  // The fitting dialogs one record's frames share.
  virtual std::unique_ptr<ISharedFittingDialogs> MakeFittingDialogs() = 0;
};

// A record without the frames feature: base frames, the dialogs' values in memory.
class TBaseRecordParts : public IRecordParts {
 public:
  std::unique_ptr<TFrameLens> MakeLensFrame(int LensType, int Track) override;
  std::unique_ptr<ISharedFittingDialogs> MakeFittingDialogs() override;
};

using TNotifyEvent = std::function<void(QObject* Sender)>;

class TEyeRecord : public IEyeRecordServices {
 public:
  using TFrameList = std::vector<std::unique_ptr<TFrameLens>>;

  // The frames and dialogs come from Parts.
  TEyeRecord(IRecordParts& Parts, std::int32_t RecordId, QWidget* Container);
  ~TEyeRecord() override;
  TEyeRecord(const TEyeRecord&) = delete;
  TEyeRecord& operator=(const TEyeRecord&) = delete;

  std::int32_t RecordId = 0;

  // --- Routing
  int LensType() const { return FLensType; }
  void SetLensType(int Value);
  int ActiveTrack() const { return FActiveTrack; }
  void SetActiveTrack(int Value);
  TModel Model() const { return FModel; }
  void SetModel(TModel Value);
  // Stored only.
  int Material = 0;
  std::string Trigram;

  // The frame placed in the container, nullptr when none; the frame a family and track designate.
  TFrameLens* ActiveFrame() const;
  TFrameLens* Frame(int LensType, int Track) const;
  ISharedFittingDialogs& Dialogs() { return *FDialogs; }
  // The eyes the frames and the dialogs work on (the source outlives the controller).
  void SetEyeSource(const IEyeSource* Source);

  // --- Forwarded to the active frame
  void EnableOnChange(bool Status);
  bool DisableOnChange() const;
  void SetDisableOnChange(bool Status);
  bool Enabled() const;
  void SetEnabled(bool Value);
  void FillFrame();
  void SetParametersSettings(TModel Model);
  void SetImageFluo(std::shared_ptr<const TRgbaImage> Picture, const std::string& Text, TLevel Level) override;
  void UpdateFluoDatas(std::shared_ptr<const std::vector<TFluoData>> FluoDatas, std::int32_t PointsPerMeridian,
                       std::int32_t KeraAxe) override;
  void RefreshOverFluo();
  void SetImageTopo(const QImage& Value);

  float Results(const std::string& Name) const;
  void SetResults(const std::string& Name, float Value);
  float ExpectedRefra(const std::string& Name) const;
  void SetExpectedRefra(const std::string& Name, float Value);
  float PreviousLens(const std::string& Name) const;
  void SetPreviousLens(const std::string& Name, float Value);
  int RoundResults() const;
  void SetRoundResults(int Value);
  int WearerSatisfaction() const;
  void SetWearerSatisfaction(int Value);
  float Diameter() const;
  void SetDiameter(float Value);
  float VisualAcuity(const std::string& Name) const;
  void SetVisualAcuity(const std::string& Name, float Value);
  float AdditionalRefraction(const std::string& Name) const;
  void SetAdditionalRefraction(const std::string& Name, float Value);
  int ScaleVisualAcuity(const std::string& Name) const;
  void SetScaleVisualAcuity(const std::string& Name, int Value);
  int BioValues(const std::string& Name) const;
  void SetBioValues(const std::string& Name, int Value);
  float FluoAnalysis(const std::string& Name) const;
  void SetFluoAnalysis(const std::string& Name, float Value);
  int Optimization(const std::string& Name) const;
  void SetOptimization(const std::string& Name, int Value);
  int BioCornealStaining() const;
  void SetBioCornealStaining(int Value);
  int BioMobility() const;
  void SetBioMobility(int Value);

  // --- Values of the shared dialogs
  float TearsMeniscus(const std::string& Name) const;
  void SetTearsMeniscus(const std::string& Name, float Value);
  float SuggestionFleche() const;
  void SetSuggestionFleche(float Value);
  std::string SuggestionGeometry() const;
  void SetSuggestionGeometry(const std::string& Value);
  int PrismStabilization() const;
  void SetPrismStabilization(int Value);
  int HalosComplain() const;
  void SetHalosComplain(int Value);
  float NbNights() const;
  void SetNbNights(float Value);
  float NbSleepingHours() const;
  void SetNbSleepingHours(float Value);

  // --- Events of the frames, passed on with their sender
  TNotifyEvent OnLensValueChange, OnImportTopography, OnDeleteTopography;

 private:
  // The active frame; EOtherLensOnlyException-free checks: std::logic_error... see the source.
  TFrameLens& Active() const;
  // The follow-up frame of the family (item 1), for the values only follow-ups have.
  TFrameLens& FollowUp() const;
  // The follow-up frame after the first-lens test: EOtherLensOnlyException on track 0.
  TFrameLens& OtherLensOnly() const;
  int ComboTagValue(const char* ComboName) const;
  void SetComboTagValue(const char* ComboName, int Value);
  void RemoveFrameFromContainer();
  void PlaceFrame(TFrameLens* Frame);

  QWidget* FContainer;
  TFrameList SuivisOrthok, SuivisRigid, SuivisFlexible;
  TFrameList* Lenses = nullptr;
  int FActiveTrack = -1;
  int FLensType = -1;
  TModel FModel = lmUnknown;
  std::unique_ptr<ISharedFittingDialogs> FDialogs;
};
