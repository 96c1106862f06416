/*
 * Keeps the lens frames of one eye and gives the rest of the program one set of accessors over
 * them. The constructor makes two frames per lens family, one for the first lens and one for the
 * follow-up; SetLensType picks the family and clears the track, then SetActiveTrack places the
 * matching frame in the container, so calls must come in that order. Most accessors forward to the
 * active frame: some quietly give NaN or do nothing without one, others throw. Values that belong
 * to no single frame live in the shared fitting dialogs.
 */
#include "UnitRecord.h"

#include <QComboBox>
#include <QLayout>
#include <QWidget>

#include <cmath>
#include <limits>

#include "UnitFrameLens.h"
#include "EditNumerique.h"

namespace {

// Stands for a missing value; it is unequal even to itself, so callers must test it with
// std::isnan.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// A name's position here is its index in both meniscus arrays, so "R1s" is element 2; reordering
// the names would move the values.
constexpr std::array<std::string_view, 5> MeniscusNames{"Center", "R1", "R1s", "R3", "R3s"};
// The capability of the active frame; a frame without it has no such value.
template <class Capability>
Capability& Offered(TFrameLens& Frame) {
  // FrameCapability gives null when the frame does not implement the interface, and that becomes
  // the exception callers see for an unsuitable lens.
  if (auto* c = FrameCapability<Capability>(&Frame)) return *c;
  throw EUnavailableForThisLensException();
}

}  // namespace

// --- TBaseRecordParts

std::unique_ptr<TFrameLens> TBaseRecordParts::MakeLensFrame(int, int) { return std::make_unique<TFrameLens>(nullptr); }

std::unique_ptr<ISharedFittingDialogs> TBaseRecordParts::MakeFittingDialogs() {
  return std::make_unique<TSharedDialogValues>();
}

// --- TSharedDialogValues

int TSharedDialogValues::Index(std::string_view Name) {
  // The match is exact, including case: "r1" is refused like any other unknown name.
  for (std::size_t i = 0; i < MeniscusNames.size(); ++i)
    if (MeniscusNames[i] == Name) return static_cast<int>(i);
  throw EBadDataNameException();
}

float TSharedDialogValues::TearsMeniscus(bool AnalyseFluo, std::string_view Name) {
  // The two sets are independent: writing "R1" for the analysis leaves the adjustment's "R1" as it
  // was.
  return (AnalyseFluo ? FMeniscusFluo : FMeniscusAdjust)[Index(Name)];
}

void TSharedDialogValues::SetTearsMeniscus(bool AnalyseFluo, std::string_view Name, float Value) {
  (AnalyseFluo ? FMeniscusFluo : FMeniscusAdjust)[Index(Name)] = Value;
}

// --- TEyeRecord

TEyeRecord::TEyeRecord(IRecordParts& Parts, std::int32_t ARecordId, QWidget* Container)
    : RecordId(ARecordId), FContainer(Container) {
  SetActiveTrack(-1);
  FDialogs = Parts.MakeFittingDialogs();
  // Within a family the frame for track 0 is added before the one for track 1. The list position
  // is the track from then on, and FollowUp relies on position 1 being the follow-up frame.
  for (int family : {2, 0, 1}) {
    TFrameList& list = family == 2 ? SuivisOrthok : family == 0 ? SuivisRigid : SuivisFlexible;
    for (int track : {0, 1}) list.push_back(Parts.MakeLensFrame(family, track));
  }
  for (TFrameList* list : {&SuivisOrthok, &SuivisRigid, &SuivisFlexible})
    for (auto& frame : *list) {
      frame->hide();
      // The lambdas look up the handler when the event comes, so one assigned after construction
      // still works and an unset one is skipped.
      frame->SetOnLensValueChange([this](QObject* Sender) {
        if (OnLensValueChange) OnLensValueChange(Sender);
      });
      frame->SetOnImportTopography([this](QObject* Sender) {
        if (OnImportTopography) OnImportTopography(Sender);
      });
      frame->SetOnDeleteTopography([this](QObject* Sender) {
        if (OnDeleteTopography) OnDeleteTopography(Sender);
      });
      // Frames start with change reports off; EnableOnChange turns them on for the active frame
      // only.
      frame->SetOnChangeEnabled(false);
      FDialogs->ConnectFrame(*frame);
    }
  // The rigid frames' radius editors show their hint (the radius in dioptres).
  for (auto& frame : SuivisRigid)
    for (auto* edit : frame->findChildren<TEditNumeric*>())
      if (edit->objectName().compare("Editr0", Qt::CaseInsensitive) == 0 ||
          edit->objectName().compare("Editrp0", Qt::CaseInsensitive) == 0)
        edit->SetDisplayHint(true);
}

TEyeRecord::~TEyeRecord() {
  // Takes the shown frame out of the container and clears its parent before the lists delete it. A
  // negative value passes the early return in SetLensType, so this runs even when no family is
  // set.
  SetLensType(-1);
  for (TFrameList* list : {&SuivisOrthok, &SuivisRigid, &SuivisFlexible})
    for (auto& frame : *list) {
      // The callbacks hold this, so they are dropped before the record's members go.
      frame->SetOnLensValueChange(nullptr);
      frame->SetOnImportTopography(nullptr);
      frame->SetOnDeleteTopography(nullptr);
    }
}

void TEyeRecord::SetEyeSource(const IEyeSource* Source) {
  FDialogs->SetEyeSource(Source);
  // Every frame gets the source, not just the active one, so a later change of family or track
  // needs no new call.
  for (TFrameList* list : {&SuivisOrthok, &SuivisRigid, &SuivisFlexible})
    for (auto& frame : *list) frame->SetEyeSource(Source);
}

void TEyeRecord::RemoveFrameFromContainer() {
  if (!FContainer) return;
  // The first lens frame among the container's children is the one shown.
  for (QObject* child : FContainer->children()) {
    auto* frame = qobject_cast<TFrameLens*>(child);
    if (!frame) continue;
    // The layout lets go of the frame first; only then is it hidden and left without a parent.
    if (FContainer->layout()) FContainer->layout()->removeWidget(frame);
    frame->hide();
    // This changes the child list being walked, so the loop must stop right after it. It also ends
    // the container's claim to delete a frame that the lists own.
    frame->setParent(nullptr);
    break;
  }
}

void TEyeRecord::PlaceFrame(TFrameLens* Frame) {
  if (!FContainer || !Frame) return;
  Frame->setParent(FContainer);
  if (FContainer->layout()) FContainer->layout()->addWidget(Frame);
  // Qt hides a widget when its parent changes, so it must be shown again after setParent.
  Frame->show();
}

void TEyeRecord::SetLensType(int Value) {
  // The same family again (every refresh of the shown eye sets it) keeps its frame in place: taking it out and
  // putting it back would take the keyboard away from the field the practitioner is typing in.
  if (Value == FLensType && Value >= 0) return;
  FLensType = Value;
  // Reset directly so that the next SetActiveTrack is not taken for a repeat. Going from rigid
  // track 1 to flexible, SetActiveTrack(1) would otherwise return at once and leave the container
  // empty.
  FActiveTrack = -1;
  switch (Value) {
    case 0: Lenses = &SuivisRigid; break;
    case 1: Lenses = &SuivisFlexible; break;
    case 2: Lenses = &SuivisOrthok; break;
    // Any other number leaves no list, so there is no active frame until a known family is set.
    default: Lenses = nullptr;
  }
  RemoveFrameFromContainer();
}

// A negative track only empties the container. The track is recorded even when no family is set,
// but nothing is placed then, and the next change of family clears it.
void TEyeRecord::SetActiveTrack(int Value) {
  if (Value == FActiveTrack) return;
  FActiveTrack = Value;
  RemoveFrameFromContainer();
  // Track 0 takes the first-lens frame and every higher track the follow-up frame, so tracks 1 and
  // 5 show the same one.
  if (Lenses && FLensType >= 0 && Value >= 0) PlaceFrame((*Lenses)[Value == 0 ? 0 : 1].get());
}

void TEyeRecord::SetModel(TModel Value) {
  // Kept even without an active frame. SetActiveTrack does not pass it on, so the model has to be
  // set after the track to reach a newly shown frame.
  FModel = Value;
  if (auto* f = ActiveFrame()) f->SetModel(Value);
}

TFrameLens* TEyeRecord::ActiveFrame() const {
  if (!Lenses || FActiveTrack < 0) return nullptr;
  return (*Lenses)[FActiveTrack == 0 ? 0 : 1].get();
}

// Reaches any frame without changing which one is shown; an unknown family or a negative track
// gives null.
TFrameLens* TEyeRecord::Frame(int LensType, int Track) const {
  const TFrameList* list = LensType == 0   ? &SuivisRigid
                           : LensType == 1 ? &SuivisFlexible
                           : LensType == 2 ? &SuivisOrthok
                                           : nullptr;
  if (!list || Track < 0) return nullptr;
  return (*list)[Track == 0 ? 0 : 1].get();
}

TFrameLens& TEyeRecord::Active() const {
  // Without a family or a track there is no frame to ask: the lens is not there.
  if (auto* f = ActiveFrame()) return *f;
  throw EUnavailableForThisLensException();
}

TFrameLens& TEyeRecord::FollowUp() const {
  if (!Lenses) throw EUnavailableForThisLensException();
  // Needs a family but no track: the follow-up frame is returned even while the first lens is
  // shown.
  return *(*Lenses)[1];
}

TFrameLens& TEyeRecord::OtherLensOnly() const {
  // Only track 0 is refused. With no track (-1) and a family set, the follow-up frame still
  // answers.
  if (FActiveTrack == 0) throw EOtherLensOnlyException();
  return FollowUp();
}

void TEyeRecord::EnableOnChange(bool Status) {
  if (auto* f = ActiveFrame()) f->SetOnChangeEnabled(Status);
}

bool TEyeRecord::DisableOnChange() const {
  // Tested first, so that Active below cannot throw for a missing track: no track counts as
  // disabled, a track without a family as not disabled.
  if (FActiveTrack < 0) return true;
  if (!Lenses) return false;
  return Active().GetDisableOnChange();
}

void TEyeRecord::SetDisableOnChange(bool Status) {
  if (auto* f = ActiveFrame()) f->SetDisableOnChange(Status);
}

// The Part asks only for a list here; the frame is the active track's, so a track is needed too.
bool TEyeRecord::Enabled() const {
  auto* f = ActiveFrame();
  return f ? f->GetEnabled() : false;
}

void TEyeRecord::SetEnabled(bool Value) {
  if (auto* f = ActiveFrame()) f->SetEnabled(Value);
}

void TEyeRecord::FillFrame() {
  if (auto* f = ActiveFrame()) f->FillFrame();
}

void TEyeRecord::SetParametersSettings(TModel AModel) {
  if (auto* f = ActiveFrame()) f->SetParametersSettings(AModel);
}

void TEyeRecord::SetImageFluo(std::shared_ptr<const TRgbaImage> Picture, const std::string& Text, TLevel Level) {
  // Without an active frame the picture is simply dropped, whereas UpdateFluoDatas throws in the
  // same state.
  if (auto* f = ActiveFrame()) f->SetImageFluo(std::move(Picture), Text, Level);
}

void TEyeRecord::UpdateFluoDatas(std::shared_ptr<const std::vector<TFluoData>> FluoDatas,
                                 std::int32_t PointsPerMeridian, std::int32_t KeraAxe) {
  Active().UpdateFluoDatas(std::move(FluoDatas), PointsPerMeridian, KeraAxe);
}

void TEyeRecord::RefreshOverFluo() {
  if (auto* f = ActiveFrame()) f->RefreshOverFluo();
}

void TEyeRecord::SetImageTopo(const QImage& Value) {
  // Topography belongs to the follow-up frame; on the first-lens track or with no track the image
  // is ignored.
  if (Lenses && FActiveTrack >= 1) FollowUp().SetImageTopography(Value);
}

float TEyeRecord::Results(const std::string& Name) const {
  auto* f = ActiveFrame();
  return f ? f->GetResults(Name) : NaN;
}

void TEyeRecord::SetResults(const std::string& Name, float Value) {
  // A value set without an active frame is lost, not kept for the frame shown next.
  if (auto* f = ActiveFrame()) f->SetResults(Name, Value);
}

float TEyeRecord::ExpectedRefra(const std::string& Name) const {
  auto* f = ActiveFrame();
  return f ? f->GetExpectedRefra(Name) : NaN;
}

void TEyeRecord::SetExpectedRefra(const std::string& Name, float Value) {
  if (auto* f = ActiveFrame()) f->SetExpectedRefra(Name, Value);
}

float TEyeRecord::PreviousLens(const std::string& Name) const { return Active().GetPreviousLens(Name); }
void TEyeRecord::SetPreviousLens(const std::string& Name, float Value) { Active().SetPreviousLens(Name, Value); }
int TEyeRecord::RoundResults() const { return Offered<IRoundedResults>(Active()).GetRoundResults() ? 1 : 0; }
// Any nonzero number counts as true here and in SetWearerSatisfaction, so -1 does too, unlike in
// SetPrismStabilization and SetHalosComplain.
void TEyeRecord::SetRoundResults(int Value) { Offered<IRoundedResults>(Active()).SetRoundResults(Value != 0); }
int TEyeRecord::WearerSatisfaction() const { return Active().GetWearerSatisfaction() ? 1 : 0; }
void TEyeRecord::SetWearerSatisfaction(int Value) { Active().SetWearerSatisfaction(Value != 0); }

float TEyeRecord::Diameter() const {
  auto* f = ActiveFrame();
  return f ? f->GetDiameter() : NaN;
}

void TEyeRecord::SetDiameter(float Value) {
  if (auto* f = ActiveFrame()) f->SetDiameter(Value);
}

float TEyeRecord::VisualAcuity(const std::string& Name) const { return OtherLensOnly().GetVisualAcuity(Name); }
void TEyeRecord::SetVisualAcuity(const std::string& Name, float Value) { OtherLensOnly().SetVisualAcuity(Name, Value); }
float TEyeRecord::AdditionalRefraction(const std::string& Name) const {
  return OtherLensOnly().GetAdditionalRefraction(Name);
}
void TEyeRecord::SetAdditionalRefraction(const std::string& Name, float Value) {
  OtherLensOnly().SetAdditionalRefraction(Name, Value);
}
int TEyeRecord::ScaleVisualAcuity(const std::string& Name) const {
  return static_cast<int>(OtherLensOnly().GetScaleVisualAcuity(Name));
}
void TEyeRecord::SetScaleVisualAcuity(const std::string& Name, int Value) {
  if (FActiveTrack == 0) throw EOtherLensOnlyException();
  // Goes through Active, so a track must be set, while the reading side is content with a family.
  Active().SetScaleVisualAcuity(Name, static_cast<TVisualAcuityScale>(Value));
}

int TEyeRecord::BioValues(const std::string& Name) const {
  // The track is tested before the capability, so on the first lens the caller gets
  // EOtherLensOnlyException whatever the frame offers.
  if (FActiveTrack == 0) throw EOtherLensOnlyException();
  return Offered<IBiomicroscopyValues>(Active()).GetBioValues(Name);
}
void TEyeRecord::SetBioValues(const std::string& Name, int Value) {
  if (FActiveTrack == 0) throw EOtherLensOnlyException();
  Offered<IBiomicroscopyValues>(Active()).SetBioValues(Name, Value);
}

float TEyeRecord::FluoAnalysis(const std::string& Name) const {
  if (FActiveTrack == 0) throw EOtherLensOnlyException();
  // A wrong name is reported before a missing capability, so EBadDataNameException comes even from
  // a frame without fluorescein analysis.
  if (!IsFluoAnalysisName(Name)) throw EBadDataNameException();
  return Offered<IFluoAnalysis>(Active()).GetFluoAnalysis(Name);
}
void TEyeRecord::SetFluoAnalysis(const std::string& Name, float Value) {
  if (FActiveTrack == 0) throw EOtherLensOnlyException();
  if (!IsFluoAnalysisName(Name)) throw EBadDataNameException();
  Offered<IFluoAnalysis>(Active()).SetFluoAnalysis(Name, Value);
}

// Only the rigid list's follow-up frame (a TFrameRigidN) has the optimisation card.
int TEyeRecord::Optimization(const std::string& Name) const {
  if (FLensType != 0) throw EUnavailableForThisLensException();
  // The active track plays no part: the card can be read while the first lens is shown.
  return FollowUp().GetOptimization(Name);
}
void TEyeRecord::SetOptimization(const std::string& Name, int Value) {
  if (FLensType != 0) throw EUnavailableForThisLensException();
  FollowUp().SetOptimization(Name, Value);
}

int TEyeRecord::ComboTagValue(const char* ComboName) const {
  if (FActiveTrack == 0) throw EOtherLensOnlyException();
  // The box is looked up by object name in the active frame, so renaming it in a form makes this
  // throw.
  auto* combo = Active().findChild<QComboBox*>(ComboName);
  if (!combo) throw EUnavailableResourceException(ComboName);
  const int i = combo->currentIndex();
  // 0 means nothing selected; otherwise the result is the number stored with the item, not its
  // position in the list.
  return i < 0 ? 0 : combo->itemData(i).toInt();
}

void TEyeRecord::SetComboTagValue(const char* ComboName, int Value) {
  if (FActiveTrack == 0) throw EOtherLensOnlyException();
  auto* combo = Active().findChild<QComboBox*>(ComboName);
  if (!combo) throw EUnavailableResourceException(ComboName);
  // The counterpart of reading 0: the selection is cleared before any search, so an item whose own
  // number is 0 cannot be selected this way.
  if (Value == 0) {
    combo->setCurrentIndex(-1);
    return;
  }
  for (int i = 0; i < combo->count(); ++i)
    if (combo->itemData(i).toInt() == Value) {
      combo->setCurrentIndex(i);
      return;
    }
  // Reached when no item carries the number; the earlier selection is then still in place.
  throw EBeyondValuesException();
}

int TEyeRecord::BioCornealStaining() const { return ComboTagValue("ComboBoxBioCornealStaining"); }
void TEyeRecord::SetBioCornealStaining(int Value) { SetComboTagValue("ComboBoxBioCornealStaining", Value); }
int TEyeRecord::BioMobility() const { return ComboTagValue("ComboBoxBioMobility"); }
void TEyeRecord::SetBioMobility(int Value) { SetComboTagValue("ComboBoxBioMobility", Value); }

// The first-lens track reads the adjustment dialog; every other state the fluorescein analysis.
float TEyeRecord::TearsMeniscus(const std::string& Name) const {
  return FDialogs->TearsMeniscus(FActiveTrack != 0, Name);
}

void TEyeRecord::SetTearsMeniscus(const std::string& Name, float Value) {
  FDialogs->SetTearsMeniscus(FActiveTrack != 0, Name, Value);
  // On a follow-up track the centre value is also the analysis's "Central": "Center" at 0.2 is
  // written to both, "R1" to the dialog only. The dialog is written first, so it keeps the value
  // even if the frame has no analysis and this throws.
  if (FActiveTrack > 0 && Name == "Center") SetFluoAnalysis("Central", Value);
}

float TEyeRecord::SuggestionFleche() const {
  // The first lens keeps its suggestion in its own frame; every other state, including no track,
  // uses the shared dialogs.
  if (FActiveTrack == 0) return Active().GetSuggestionFleche();
  return FDialogs->SuggestionFleche();
}
void TEyeRecord::SetSuggestionFleche(float Value) {
  if (FActiveTrack == 0)
    Active().SetSuggestionFleche(Value);
  else
    FDialogs->SetSuggestionFleche(Value);
}
std::string TEyeRecord::SuggestionGeometry() const {
  // Needs a frame that offers a suggested geometry; other first-lens frames throw
  // EUnavailableForThisLensException.
  if (FActiveTrack == 0) return Offered<ISuggestedGeometry>(Active()).GetSuggestionGeometry();
  return FDialogs->SuggestionGeometry();
}
void TEyeRecord::SetSuggestionGeometry(const std::string& Value) {
  if (FActiveTrack == 0)
    Offered<ISuggestedGeometry>(Active()).SetSuggestionGeometry(Value);
  else
    FDialogs->SetSuggestionGeometry(Value);
}
// From here on the values come from the shared dialogs alone, so they need no active frame and
// stay the same when family or track changes.
int TEyeRecord::PrismStabilization() const { return FDialogs->PrismStabilization() ? 1 : 0; }
// Only positive numbers count as true, so 0 and -1 both clear the flag.
void TEyeRecord::SetPrismStabilization(int Value) { FDialogs->SetPrismStabilization(Value > 0); }
int TEyeRecord::HalosComplain() const { return FDialogs->HalosComplain() ? 1 : 0; }
void TEyeRecord::SetHalosComplain(int Value) { FDialogs->SetHalosComplain(Value > 0); }
float TEyeRecord::NbNights() const { return FDialogs->NbNights(); }
void TEyeRecord::SetNbNights(float Value) { FDialogs->SetNbNights(Value); }
float TEyeRecord::NbSleepingHours() const { return FDialogs->NbSleepingHours(); }
void TEyeRecord::SetNbSleepingHours(float Value) { FDialogs->SetNbSleepingHours(Value); }
