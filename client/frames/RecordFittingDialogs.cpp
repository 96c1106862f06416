/*
 * Owns the fitting dialogs of a record and connects them to its lens frames, which reach them
 * through two interfaces. ConnectFrame links a frame, and the destructor undoes the links. The
 * dialogs also store values: the routed getters and setters work directly on their widgets,
 * whether or not a dialog is open. Since the frames share the dialogs, most Show methods first set
 * what can be edited, then run the dialog modally.
 */
#include "RecordFittingDialogs.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <initializer_list>
#include <limits>

#include "EditNumerique.h"
#include "UnitComboboxHelper.h"
#include "UnitEyeData.h"
#include "UnitFlexibleN.h"
#include "UnitFormAdjustCalc.h"
#include "UnitFormAdjustDiameter.h"
#include "UnitFormAnalyseFluo.h"
#include "UnitFormAnalyseTopography.h"
#include "UnitFormOptionalParameters.h"
#include "UnitFormOtherInformations.h"
#include "UnitFormRecordOptimization.h"
#include "UnitFormWearerImpressions.h"
#include "UnitOrthokFirst.h"
#include "UnitOrthokN.h"
#include "UnitOrthokNDiameter.h"
#include "UnitRigidFlexibleFirst.h"
#include "UnitRigidN.h"
#include "UnitTopographs.h"
#include "UnitWidgetSinks.h"

namespace {

// Null entries are skipped, so a list may name a widget that a dialog lacks.
void SetAllEnabled(std::initializer_list<QWidget*> Widgets, bool Value) {
  for (QWidget* w : Widgets)
    if (w) w->setEnabled(Value);
}

// The keratometry, eccentricity and tear-meniscus inputs both adjustment dialogs have.
void SetAdjustInputsEnabled(TFormAdjustBase& D, bool Value) {
  SetAllEnabled({D.EditNumericKeratometryMerFlat, D.EditNumericKeratometryMerSteep, D.EditNumericEccentricityMerFlat,
                 D.EditNumericEccentricityMerSteep, D.EditNumericTearsMeniscusCenter, D.EditNumericTearsMeniscusR1,
                 D.EditNumericTearsMeniscusR1s, D.EditNumericTearsMeniscusR3, D.EditNumericTearsMeniscusR3s},
                Value);
}

// A combo of the other-information dialog shows the stored tag, none when it carries no such item.
void ShowTag(QComboBox* Combo, int Tag) { Combo->setCurrentIndex(ComboIndexOfTag(Combo, Tag)); }

int SelectedTag(const QComboBox* Combo) { return ComboTagOfIndex(Combo, Combo->currentIndex()); }

}  // namespace

// Type 2 has its own first and follow-up frames. The other types share one frame on track 0; on
// later tracks, type 1 gets the flexible frame and any remaining type the rigid one.
std::unique_ptr<TFrameLens> MakeRecordLensFrame(int LensType, int Track) {
  if (LensType == 2) {
    if (Track == 0) return std::make_unique<TFrameOrthokFirst>();
    auto frame = std::make_unique<TFrameOrthokN>();
    return frame;
  }
  if (Track == 0) return std::make_unique<TFrameRigidFlexibleFirst>();
  if (LensType == 1) return std::make_unique<TFrameFlexibleN>();
  return std::make_unique<TFrameRigidN>();
}

// The dialogs are made at once because their values can be read and set before any is opened. The
// wearer-impressions window is only borrowed and may be null.
TRecordFittingDialogs::TRecordFittingDialogs(TFormWearerImpressions* WearerImpressions)
    : FAdjustCalc(std::make_unique<TFormAdjustCalc>()),
      FAnalyseFluo(std::make_unique<TFormAnalyseFluo>()),
      FAnalyseTopography(std::make_unique<TFormAnalyseTopography>()),
      FOtherInformations(std::make_unique<TFormOtherInformations>()),
      FRecordOptimization(std::make_unique<TFormRecordOptimization>()),
      FOptionalParameters(std::make_unique<TFormOptionalParameters>()),
      FWearerImpressions(WearerImpressions) {}

// Frames can outlive this object, so their pointers back to it are cleared here. A frame that has
// since been handed other dialogs keeps its newer link, and a QPointer is already null for a
// deleted frame.
TRecordFittingDialogs::~TRecordFittingDialogs() {
  if (FOrthokN) FOrthokN->SetFollowUpDialogs(nullptr);
  for (const QPointer<TFrameLens>& frame : FFrames)
    if (frame && frame->LensDialogs() == this) frame->SetLensDialogs(nullptr);
}

TFormWearerImpressions* TRecordFittingDialogs::WearerImpressions() const { return FWearerImpressions; }

// --- Routed values

float TRecordFittingDialogs::TearsMeniscus(bool AnalyseFluo, std::string_view Name) {
  // AnalyseFluo picks the dialog. Each keeps its own tear-meniscus values, so setting one leaves
  // the other unchanged. The cast gives both branches the common base type.
  const TFormAdjustBase& d = AnalyseFluo ? static_cast<TFormAdjustBase&>(*FAnalyseFluo) : *FAdjustCalc;
  return d.GetTearsMeniscus(std::string(Name));
}

void TRecordFittingDialogs::SetTearsMeniscus(bool AnalyseFluo, std::string_view Name, float Value) {
  TFormAdjustBase& d = AnalyseFluo ? static_cast<TFormAdjustBase&>(*FAnalyseFluo) : *FAdjustCalc;
  d.SetTearsMeniscus(std::string(Name), Value);
}

float TRecordFittingDialogs::SuggestionFleche() { return FAnalyseFluo->EditNumericSuggestionFleche->Value(); }
void TRecordFittingDialogs::SetSuggestionFleche(float Value) {
  FAnalyseFluo->EditNumericSuggestionFleche->SetValue(Value);
}

std::string TRecordFittingDialogs::SuggestionGeometry() {
  return FAnalyseFluo->EditSuggestionGeometry->text().toStdString();
}

void TRecordFittingDialogs::SetSuggestionGeometry(const std::string& Value) {
  // Through the follow-up frame, which colours the text after its geometry radios.
  if (FOrthokN)
    FOrthokN->SetSuggestionGeometry(Value);
  else
    FAnalyseFluo->EditSuggestionGeometry->setText(QString::fromStdString(Value));
}

// The dialog holds an integer: any value but 0 reads as true, and true is written as 1.
bool TRecordFittingDialogs::PrismStabilization() { return FAdjustCalc->GetPrismStabilization() != 0; }
void TRecordFittingDialogs::SetPrismStabilization(bool Value) { FAdjustCalc->SetPrismStabilization(Value ? 1 : 0); }
bool TRecordFittingDialogs::HalosComplain() { return FOtherInformations->CheckBoxHalosComplain->isChecked(); }
void TRecordFittingDialogs::SetHalosComplain(bool Value) {
  FOtherInformations->CheckBoxHalosComplain->setChecked(Value);
}
float TRecordFittingDialogs::NbNights() { return FOtherInformations->EditNumericNbNights->Value(); }
void TRecordFittingDialogs::SetNbNights(float Value) { FOtherInformations->EditNumericNbNights->SetValue(Value); }
float TRecordFittingDialogs::NbSleepingHours() { return FOtherInformations->EditNumericNbSleepingHours->Value(); }
void TRecordFittingDialogs::SetNbSleepingHours(float Value) {
  FOtherInformations->EditNumericNbSleepingHours->SetValue(Value);
}

// --- The orthokeratology follow-up's dialogs

// The dialogs are shared by the frames of both eyes and by the record editor: each takes the state of the shown
// track at each opening (without a record, the state of the frame that opens it).
bool TRecordFittingDialogs::TrackEditable(const TFrameLens* Opener) const {
  // The record's query, once set, decides alone, even against the state of the opener. Without a
  // query, a null opener means not editable.
  return FTrackEditable ? FTrackEditable() : Opener && Opener->GetEnabled();
}

// Returns once the wizard is closed. The result of exec is dropped; the answers are read
// afterwards through WizardAnswer.
void TRecordFittingDialogs::ShowTopographyWizard() { FAnalyseTopography->exec(); }
int TRecordFittingDialogs::WizardAnswer(const std::string& Question) { return FAnalyseTopography->GetAnswer(Question); }
void TRecordFittingDialogs::SetWizardAnswer(const std::string& Question, int Answer) {
  FAnalyseTopography->SetAnswer(Question, Answer);
}
float TRecordFittingDialogs::WizardResultingDiameter(float Diameter) {
  return FAnalyseTopography->FrameOrthokNDiameter->GetResultingDiameter(Diameter);
}

void TRecordFittingDialogs::ShowAnalyseFluo() {
  // The interface passes no opener, so the follow-up frame connected last stands in for it.
  const bool value = TrackEditable(FOrthokN);
  SetAdjustInputsEnabled(*FAnalyseFluo, value);
  SetAllEnabled(
      {FAnalyseFluo->EditSuggestionGeometry, FAnalyseFluo->EditNumericSuggestionFleche,
       FAnalyseFluo->RadioButtonGeometrySpheric, FAnalyseFluo->RadioButtonGeometryToric, FAnalyseFluo->Button1},
      value);
  FAnalyseFluo->exec();
}

float TRecordFittingDialogs::AnalyseFluoTearsMeniscus(const std::string& Name) {
  return FAnalyseFluo->GetTearsMeniscus(Name);
}
void TRecordFittingDialogs::SetAnalyseFluoTearsMeniscus(const std::string& Name, float Value) {
  FAnalyseFluo->SetTearsMeniscus(Name, Value);
}
void TRecordFittingDialogs::SetAnalyseFluoGeometry(int Geometry) {
  SetGeometryRadios(FAnalyseFluo->RadioButtonGeometrySpheric, FAnalyseFluo->RadioButtonGeometryToric, Geometry);
}

void TRecordFittingDialogs::ShowAnalyseFluoSuggestion(const std::string& Text, std::uint32_t Color) {
  FAnalyseFluo->EditSuggestionGeometry->setText(QString::fromStdString(Text));
  // Color is read as ARGB and name() leaves out the alpha: 0xFFFF0000 gives "color: #ff0000;".
  SetStyleSheetIfChanged(FAnalyseFluo->EditSuggestionGeometry,
                         QStringLiteral("color: %1;").arg(QColor::fromRgba(Color).name()));
}

// The answers are taken over however the dialog closes: its one button stores, and so does its close box.
bool TRecordFittingDialogs::ShowOtherInformations(TOtherInformationsAnswers& Answers) {
  TFormOtherInformations& other = *FOtherInformations;
  // On a track that is not editable the close button is disabled too, which leaves the window's
  // own close box.
  SetAllEnabled(
      {other.EditNumericNbNights, other.EditNumericNbSleepingHours, other.CheckBoxHalosComplain, other.ButtonClose,
       other.ComboBoxBioMobility, other.ComboBoxCornealSegment, other.ComboBoxBioCornealStaining},
      TrackEditable(FOrthokN));
  // The combos must show the given tags before exec, since whatever they hold afterwards is copied
  // back into Answers, including those the user did not touch.
  ShowTag(other.ComboBoxBioMobility, Answers.Mobility);
  ShowTag(other.ComboBoxCornealSegment, Answers.CornealSegment);
  ShowTag(other.ComboBoxBioCornealStaining, Answers.CornealStaining);
  other.exec();
  Answers.Mobility = SelectedTag(other.ComboBoxBioMobility);
  Answers.CornealSegment = SelectedTag(other.ComboBoxCornealSegment);
  Answers.CornealStaining = SelectedTag(other.ComboBoxBioCornealStaining);
  return true;
}

int TRecordFittingDialogs::ExecAdjustDiameter(TFormAdjustDiameter& Dialog) { return Dialog.exec(); }

// --- The lens frames' dialogs

void TRecordFittingDialogs::ShowAdjustCalc(const TFrameLens& Opener) {
  TFormAdjustCalc& adjust = *FAdjustCalc;
  const bool value = TrackEditable(&Opener);
  SetAdjustInputsEnabled(adjust, value);
  // ButtonClose follows the same state as the inputs, so a dialog that only shows its values is
  // closed by its window frame.
  SetAllEnabled({adjust.CheckBoxPrismStabilization, adjust.ButtonClose}, value);
  adjust.exec();
}

void TRecordFittingDialogs::SetAdjustCalcPrismVisible(bool Visible) {
  FAdjustCalc->CheckBoxPrismStabilization->setVisible(Visible);
}

void TRecordFittingDialogs::ShowOptimizationCard(const TFrameLens& Opener) {
  TFormRecordOptimization& card = *FRecordOptimization;
  const bool value = TrackEditable(&Opener);
  // Disabling a group disables the widgets inside it, so seven names cover their contents. A group
  // that is not found is skipped.
  for (const char* name : {"Layout1", "Layout2", "Layout3", "Layout4", "Layout5", "Layout6", "Layout7"})
    if (auto* group = card.findChild<QWidget*>(QString::fromLatin1(name))) group->setEnabled(value);
  card.exec();
}

// The wearer-impressions window is the program's, not the record's: it takes the opener's eyes while shown.
void TRecordFittingDialogs::ShowWearerImpressions(const TFrameLens& Opener) {
  if (!FWearerImpressions) return;
  // Set before exec so that the window works on the opener's eyes from the start.
  FWearerImpressions->SetEyeSource(Opener.EyeSource());
  FWearerImpressions->exec();
  // Tested again because exec runs an event loop, during which the window may go away. Clearing
  // the source keeps the window from holding on to this record's eyes after it closes.
  if (FWearerImpressions) FWearerImpressions->SetEyeSource(nullptr);
}

void TRecordFittingDialogs::ShowOptionalParameters(const TFrameLens& Opener) {
  FOptionalParameters->ShowModalFor(itNormal, TrackEditable(&Opener));
}

// The same dialog as ShowOptionalParameters, opened for itOld instead of itNormal. Here the caller
// decides on editing; TrackEditable is not asked.
void TRecordFittingDialogs::ShowPreviousLensParameters(bool Editable) {
  FOptionalParameters->ShowModalFor(itOld, Editable);
}

// The card is made in the constructor, so the result is not null here. It stays owned by this
// object and must not be used after it.
IOptimizationCard* TRecordFittingDialogs::OptimizationCard() { return FRecordOptimization.get(); }

// --- The frames' links

void TRecordFittingDialogs::AskTrackEditable(std::function<bool()> Query) { FTrackEditable = std::move(Query); }

// Covers four of the owned dialogs. The wearer-impressions window is left out because it takes its
// source from the opener each time it is shown.
void TRecordFittingDialogs::SetEyeSource(const IEyeSource* Source) {
  FAdjustCalc->SetEyeSource(Source);
  FAnalyseFluo->SetEyeSource(Source);
  FAnalyseTopography->SetEyeSource(Source);
  FOptionalParameters->SetEyeSource(Source);
}

// Every frame gets the general dialogs; a follow-up orthokeratology frame also gets the follow-up
// ones. Connecting a second such frame replaces FOrthokN, so the suggestion text and the editable
// state then go by the newer frame.
void TRecordFittingDialogs::ConnectFrame(TFrameLens& Frame) {
  FFrames.emplace_back(&Frame);
  Frame.SetLensDialogs(this);
  if (auto* n = qobject_cast<TFrameOrthokN*>(&Frame)) {
    FOrthokN = n;
    // The combos need their items before ShowTag can find a stored tag in them, so they are filled
    // before the frame receives the link through which it opens the dialogs.
    TFrameOrthokN::FillDialogCombos(FAnalyseTopography->ComboBoxATBlueRingDecentered,
                                    FAnalyseTopography->ComboBoxKPSControl, FOtherInformations->ComboBoxBioMobility,
                                    FOtherInformations->ComboBoxCornealSegment,
                                    FOtherInformations->ComboBoxBioCornealStaining);
    n->SetFollowUpDialogs(this);
  }
}
