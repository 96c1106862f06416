#pragma once
// The fitting dialogs one opened record shares among its lens frames: the computation adjustment, the
// fluorescein analysis, the topography analysis wizard, the other information, the optimisation card and the
// optional parameters, and the program's wearer-impressions window. The eye-record controller makes one set per
// record; the set owns its dialogs (nothing else reaches them but through it), hands itself to every lens frame,
// whose buttons open them, and answers the values the controller routes.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QPointer>

#include "LensFrameDialogs.h"
#include "OrthokFollowUpDialogs.h"

class IEyeSource;
class TFrameLens;
class TFrameOrthokN;
class TFormAdjustCalc;
class TFormAnalyseFluo;
class TFormAnalyseTopography;
class TFormOtherInformations;
class TFormRecordOptimization;
class TFormOptionalParameters;
class TFormWearerImpressions;

// The values of the shared fitting dialogs that the controller routes (adjustment, fluorescein analysis,
// other information), and the link of a lens frame to the dialogs.
class ISharedFittingDialogs {
 public:
  virtual ~ISharedFittingDialogs() = default;
  // The five tear-meniscus editors ("Center", "R1", "R1s", "R3", "R3s") of the fluorescein analysis
  // (AnalyseFluo True) or of the adjustment dialog.
  virtual float TearsMeniscus(bool AnalyseFluo, std::string_view Name) = 0;
  virtual void SetTearsMeniscus(bool AnalyseFluo, std::string_view Name, float Value) = 0;
  // The fluorescein analysis' suggestion editors.
  virtual float SuggestionFleche() = 0;
  virtual void SetSuggestionFleche(float Value) = 0;
  virtual std::string SuggestionGeometry() = 0;
  virtual void SetSuggestionGeometry(const std::string& Value) = 0;
  // The adjustment dialog's prism stabilisation box.
  virtual bool PrismStabilization() = 0;
  virtual void SetPrismStabilization(bool Value) = 0;
  // The other-information dialog.
  virtual bool HalosComplain() = 0;
  virtual void SetHalosComplain(bool Value) = 0;
  virtual float NbNights() = 0;
  virtual void SetNbNights(float Value) = 0;
  virtual float NbSleepingHours() = 0;
  virtual void SetNbSleepingHours(float Value) = 0;
  // A frame of the record: its buttons open the dialogs (nothing for values kept in memory).
  virtual void ConnectFrame(TFrameLens& Frame) { (void)Frame; }
  // The eyes of the record, for the dialogs that work on the active one (the source outlives the set).
  virtual void SetEyeSource(const IEyeSource* Source) { (void)Source; }
  // Whether the record's shown track takes changes, asked at each opening of a dialog: a dialog of a track shown
  // only shows its values, none editable.
  virtual void AskTrackEditable(std::function<bool()> Query) { (void)Query; }
  // The previous lens' optional parameters ("old_" keys), shown modally, editable or not (nothing without the
  // dialog).
  virtual void ShowPreviousLensParameters(bool Editable) { (void)Editable; }
};

// The lens frame of a family (0 rigid, 1 soft, 2 orthokeratology) for a track (0 the first lens, 1 every
// follow-up), as the record's controller asks for it.
std::unique_ptr<TFrameLens> MakeRecordLensFrame(int LensType, int Track);

class TRecordFittingDialogs : public ISharedFittingDialogs, public IOrthokFollowUpDialogs, public ILensFrameDialogs {
 public:
  // WearerImpressions: the program's window the rigid follow-up shows (none: its button opens nothing).
  explicit TRecordFittingDialogs(TFormWearerImpressions* WearerImpressions = nullptr);
  ~TRecordFittingDialogs() override;
  TRecordFittingDialogs(const TRecordFittingDialogs&) = delete;
  TRecordFittingDialogs& operator=(const TRecordFittingDialogs&) = delete;

  float TearsMeniscus(bool AnalyseFluo, std::string_view Name) override;
  void SetTearsMeniscus(bool AnalyseFluo, std::string_view Name, float Value) override;
  float SuggestionFleche() override;
  void SetSuggestionFleche(float Value) override;
  std::string SuggestionGeometry() override;
  void SetSuggestionGeometry(const std::string& Value) override;
  bool PrismStabilization() override;
  void SetPrismStabilization(bool Value) override;
  bool HalosComplain() override;
  void SetHalosComplain(bool Value) override;
  float NbNights() override;
  void SetNbNights(float Value) override;
  float NbSleepingHours() override;
  void SetNbSleepingHours(float Value) override;
  void ConnectFrame(TFrameLens& Frame) override;
  void AskTrackEditable(std::function<bool()> Query) override;
  void SetEyeSource(const IEyeSource* Source) override;
  void ShowPreviousLensParameters(bool Editable) override;

  // The lens frames' dialogs.
  void ShowAdjustCalc(const TFrameLens& Opener) override;
  void SetAdjustCalcPrismVisible(bool Visible) override;
  void ShowOptimizationCard(const TFrameLens& Opener) override;
  void ShowWearerImpressions(const TFrameLens& Opener) override;
  void ShowOptionalParameters(const TFrameLens& Opener) override;
  IOptimizationCard* OptimizationCard() override;

  // The orthokeratology follow-up frame's dialogs.
  void ShowTopographyWizard() override;
  int WizardAnswer(const std::string& Question) override;
  void SetWizardAnswer(const std::string& Question, int Answer) override;
  float WizardResultingDiameter(float Diameter) override;
  void ShowAnalyseFluo() override;
  float AnalyseFluoTearsMeniscus(const std::string& Name) override;
  void SetAnalyseFluoTearsMeniscus(const std::string& Name, float Value) override;
  void SetAnalyseFluoGeometry(int Geometry) override;
  void ShowAnalyseFluoSuggestion(const std::string& Text, std::uint32_t Color) override;
  bool ShowOtherInformations(TOtherInformationsAnswers& Answers) override;
  int ExecAdjustDiameter(TFormAdjustDiameter& Dialog) override;

  // The record's dialogs, as the screens program shows them and the tests look into them.
  TFormAdjustCalc& AdjustCalc() const { return *FAdjustCalc; }
  TFormAnalyseFluo& AnalyseFluo() const { return *FAnalyseFluo; }
  TFormAnalyseTopography& AnalyseTopography() const { return *FAnalyseTopography; }
  TFormOtherInformations& OtherInformations() const { return *FOtherInformations; }
  TFormRecordOptimization& RecordOptimization() const { return *FRecordOptimization; }
  TFormOptionalParameters& OptionalParameters() const { return *FOptionalParameters; }
  TFormWearerImpressions* WearerImpressions() const;

 private:
  // Whether the shown track takes changes (without a record, whether Opener does).
  bool TrackEditable(const TFrameLens* Opener) const;
  std::function<bool()> FTrackEditable;
  std::unique_ptr<TFormAdjustCalc> FAdjustCalc;
  std::unique_ptr<TFormAnalyseFluo> FAnalyseFluo;
  std::unique_ptr<TFormAnalyseTopography> FAnalyseTopography;
  std::unique_ptr<TFormOtherInformations> FOtherInformations;
  std::unique_ptr<TFormRecordOptimization> FRecordOptimization;
  std::unique_ptr<TFormOptionalParameters> FOptionalParameters;
  // The program's; it may go before the record.
  QPointer<TFormWearerImpressions> FWearerImpressions;
  // The frames handed this set, which outlive it by a moment when the record closes: it takes itself back.
  std::vector<QPointer<TFrameLens>> FFrames;
  // The orthokeratology follow-up frame keeps the suggested geometry and its colour.
  QPointer<TFrameOrthokN> FOrthokN;
};
