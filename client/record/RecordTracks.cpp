/*
 * Runs the follow-up tracks of an eye record and the topographies stored with them. The rules in
 * TRecordTracksLogic work on the data they are given, while TRecordTracks carries the flows
 * through tabs, dialogs, server and editor. The wide tab bar drives: its change signal saves the
 * shown track, then loads another one or creates a follow-up, and the narrow bar is set to match
 * with its signals blocked. A tab's index is the track's position, 0 being the first lens, and the
 * last tab is "+". FF.PrevTab holds the track to return to when a change fails. First-fitting
 * topographies are kept per side in TopoL0 and TopoR0, the active eye's follow-up topography in
 * TopoS, and imports and deletions reach the server before the local copy changes.
 */
#include "RecordTracks.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QString>
#include <QTabBar>

#include <array>
#include <cmath>
#include <limits>

#include "EditNumerique.h"
#include "UnitAdvisorPreferences.h"
#include "UnitClientModuleVusk.h"
#include "UnitCompress.h"
#include "UnitDialogs.h"
#include "UnitEyeData.h"
#include "UnitEyeDataCompute.h"
#include "UnitEyeDataKeys.h"
#include "UnitFormViewTopography.h"
#include "UnitFrameRecord.h"
#include "UnitMainTexts.h"
#include "UnitMultImportFlow.h"
#include "UnitPictureClickable.h"
#include "UnitRecord.h"
#include "RecordEditorModel.h"
#include "UnitWidgetTags.h"

namespace {

// Stands for "no value" in the float data of an eye; since NaN compares unequal to itself, test it
// with std::isnan or FloatPresent.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr int PictureSize = 496;

using json = nlohmann::ordered_json;
using namespace std::string_view_literals;

// The lens values that every family moves to the previous lens when a follow-up starts.
constexpr std::array MainParameters{"CZ"sv,  "M"sv,      "A"sv,        "PZ"sv,     "CZs"sv,      "PZs"sv,    "r0"sv,
                                    "rp0"sv, "axeint"sv, "diameter"sv, "sphere"sv, "cylinder"sv, "axeext"sv, "add"sv};
// The observations of a visit, empty again at each follow-up.
constexpr std::array Observations{"VL"sv,       "VP"sv,     "VA_VL"sv,  "VA_VP"sv,  "BI_VA_VL"sv,
                                  "BI_VA_VP"sv, "AR_Sph"sv, "AR_Cyl"sv, "AR_Axe"sv, "AR_Add"sv};
// The optional parameters of rigid and soft lenses, under the keys the eye stores them with (their "old_"
// counterparts exist for each).
constexpr std::array OptionalParameters{
    "r1Optional"sv,    "r2Optional"sv,        "r3Optional"sv,         "rp1Optional"sv,       "rp2Optional"sv,
    "rp3Optional"sv,   "Diameter1Optional"sv, "Diameter2Optional"sv,  "Diameter3Optional"sv, "PrismOptional"sv,
    "TcOptional"sv,    "DiameteroOptional"sv, "DiameteraoOptional"sv, "HVIOptional"sv,       "HVPOptional"sv,
    "FpvVLOptional"sv, "SlabOffOptional"sv};
// Ortho-k measurements and observations: float, integer or text, whichever the eye holds.
constexpr std::array OrthoKMeasures{"Center"sv,
                                    "R1"sv,
                                    "R1s"sv,
                                    "R3"sv,
                                    "R3s"sv,
                                    "TLTCtrMes"sv,
                                    "TLTR1Mes"sv,
                                    "TLTR1sMes"sv,
                                    "TLTR3Mes"sv,
                                    "TLTR3sMes"sv,
                                    "TargSphMes"sv,
                                    "TargCylMes"sv,
                                    "ZOF"sv,
                                    "ZOS"sv,
                                    "FA_Central"sv,
                                    "FA_PeripheralFlat"sv,
                                    "FA_PeripheralSteep"sv,
                                    "ControlHour"sv,
                                    "NbNights"sv,
                                    "NbSleepingHours"sv,
                                    "HalosComplain"sv,
                                    "PrismStabilization"sv,
                                    "FluoCalculusMode"sv,
                                    "BioCornealSegment"sv,
                                    "BioMobility"sv,
                                    "BioCornealStaining"sv};
// The answers of the topography analysis ("TopographyAnalysis" + name).
constexpr std::array TopographyAnalysisNames{
    "Geometry"sv,   "Diameter"sv,     "DiameterTooLarge"sv, "DiameterMore"sv,
    "BRCentered"sv, "BRDecentered"sv, "BRDegree"sv,         "BRPosition"sv,
    "Quality"sv,    "KPS"sv,          "KPSControl"sv,       "RRCase"sv,
    "RRTouching"sv, "Complete"sv,     "RROblique"sv,        "RRSingleOrDouble"sv};

// Key of the previous lens's value: "CZ" gives "old_CZ".
std::string Old(std::string_view Key) { return "old_" + std::string(Key); }

// NaN is also the default for the read, so a key that is missing and a key that holds NaN both
// count as absent.
bool FloatPresent(const TEyeData& Eye, std::string_view Key) { return !std::isnan(Eye.GetDataFloat(Key, NaN)); }

// An absent value leaves the "old_" entry untouched: with CZ at 7.80, old_CZ becomes 7.80, but
// with CZ at NaN, old_CZ keeps what it held before.
void CopyFloatToOld(TEyeData& Eye, std::string_view Key) {
  if (FloatPresent(Eye, Key)) Eye.SetDataFloat(Old(Key), Eye.GetDataFloat(Key, NaN));
}

QString Trimmed(const std::string& Text) { return QString::fromStdString(Text).trimmed(); }

// Ignores case and outer spaces, so " Martin" equals "MARTIN". An empty name matches nothing, not
// even another empty one, which makes a missing name count as a different patient in
// IsOtherPatient.
bool SameName(const std::string& A, const std::string& B) {
  const QString a = Trimmed(A), b = Trimmed(B);
  return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

// Gives an empty text when the member is missing or not a string. find also returns end() on a
// null json, so an absent wearer needs no separate test.
std::string MemberText(const json& Object, const char* Name) {
  const auto it = Object.find(Name);
  return it != Object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Throws when there is no "error" member, so callers test contains("error") first. An error that
// is not a string is shown as its JSON text.
std::string ErrorText(const json& Answer) {
  const auto& e = Answer.at("error");
  return e.is_string() ? e.get<std::string>() : e.dump();
}

// Signals are blocked so that showing a stored value does not pass for a choice by the user. An
// unknown tag gives index -1, which leaves the combo with nothing selected.
void SelectByTag(QComboBox* Combo, int Tag) {
  const QSignalBlocker b(Combo);
  Combo->setCurrentIndex(Combo->findData(Tag, WidgetTags::TagRole));
}

// The hourglass and the dimmed editor while an import works; both come back on every path.
class TImportDimming {
 public:
  // The repaint is immediate because the import then runs on this same thread and may hold back
  // the normal paint events.
  explicit TImportDimming(TFrameRecord& F) : FF(F) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (QWidget* w : {FF.LayoutEnabled, FF.LayoutDisabled}) {
      w->setEnabled(false);
      w->repaint();
    }
  }
  ~TImportDimming() {
    for (QWidget* w : {FF.LayoutEnabled, FF.LayoutDisabled}) w->setEnabled(true);
    QApplication::restoreOverrideCursor();
  }
  // A copy would restore the override cursor a second time, and Qt keeps those cursors on a stack.
  TImportDimming(const TImportDimming&) = delete;
  TImportDimming& operator=(const TImportDimming&) = delete;

 private:
  TFrameRecord& FF;
};

}  // namespace

// --- Rules

void TRecordTracksLogic::StartNewFollowUp(TEyeData& Eye, std::int32_t ScaleVL, std::int32_t ScaleVP) {
  // Model and materials are carried over even when unset, as -1 or an empty text, unlike the
  // floats below, which are skipped when absent.
  Eye.SetDataInteger(EyeKey::old_model_id, Eye.GetDataInteger(EyeKey::model_id, -1));
  Eye.SetDataText(EyeKey::old_material, Eye.GetDataText(EyeKey::material, ""));
  Eye.SetDataText(EyeKey::old_material_color, Eye.GetDataText(EyeKey::material_color, ""));
  // Must run before the ortho-k part further down empties several of these same keys, otherwise
  // their "old_" values would be lost.
  for (std::string_view key : MainParameters) CopyFloatToOld(Eye, key);

  Eye.SetDataInteger(EyeKey::WearerSatisfaction, 0);
  Eye.SetDataInteger(EyeKey::SCALE_VL, ScaleVL);
  Eye.SetDataInteger(EyeKey::SCALE_VP, ScaleVP);
  // Written as NaN, which FloatPresent reads as absent; no "old_" copy is made of these.
  for (std::string_view key : Observations) Eye.SetDataFloat(key, NaN);

  // Families 0 and 1 keep their current lens values as the start of the new lens and just gain the
  // "old_" copies. Family 2 goes on to the longer reset below, and any other family stops here.
  const std::uint8_t family = Eye.LensType();
  if (family == 0 || family == 1) {
    for (std::string_view key : OptionalParameters) CopyFloatToOld(Eye, key);
    return;
  }
  if (family != 2) return;

  // The new lens and both of its result sets start from the previous geometry, or from -1 when
  // none was stored.
  const std::int32_t geometry = Eye.GetDataInteger(EyeKey::Geometry, -1);
  Eye.SetDataInteger(EyeKey::old_Geometry, geometry);
  Eye.SetDataInteger(EyeKey::Geometry1, geometry);
  Eye.SetDataInteger(EyeKey::Geometry2, geometry);
  Eye.SetDataInteger(EyeKey::BioLensDiameter, 0);
  Eye.SetDataInteger(EyeKey::SelectedResults, 0);
  // Already copied to their "old_" keys by the first loop, so they can be emptied here. The other
  // main parameters, such as r0 or diameter, keep their current value.
  for (std::string_view key : {EyeKey::CZ, EyeKey::CZs, EyeKey::PZ, EyeKey::PZs, EyeKey::M, EyeKey::A})
    Eye.SetDataFloat(key, NaN);
  // The result sets of the topography and of the fluorescein are computed again for the new lens.
  for (std::string_view key : MainParameters)
    for (const char* suffix : {"1", "2"}) {
      // Each main parameter has two result keys, for example "CZ1" and "CZ2" for "CZ".
      const std::string set = std::string(key) + suffix;
      if (FloatPresent(Eye, set)) Eye.SetDataFloat(set, NaN);
    }
  for (std::string_view key : OrthoKMeasures) {
    // The kinds are tried in the order float, integer, text, and the first one found is moved; the
    // others are not looked at. A measure held as integer 5 ends as 5 under its "old_" key and -1
    // under its own. When no kind holds a value, the "old_" entry stays as it was.
    if (FloatPresent(Eye, key)) {
      Eye.SetDataFloat(Old(key), Eye.GetDataFloat(key, NaN));
      Eye.SetDataFloat(key, NaN);
    } else if (Eye.DataIntegerExists(key)) {
      Eye.SetDataInteger(Old(key), Eye.GetDataInteger(key, -1));
      Eye.SetDataInteger(key, -1);
    } else if (const std::string text = Eye.GetDataText(key, ""); !text.empty()) {
      Eye.SetDataText(Old(key), text);
      Eye.SetDataText(key, "");
    }
  }
  for (std::string_view name : TopographyAnalysisNames) {
    const std::string key = "TopographyAnalysis" + std::string(name);
    // An answer that was never stored is left alone, so its "old_" entry is not overwritten with
    // -1.
    if (!Eye.DataIntegerExists(key)) continue;
    Eye.SetDataInteger(Old(key), Eye.GetDataInteger(key, -1));
    Eye.SetDataInteger(key, -1);
  }
}

std::string TRecordTracksLogic::FollowUpTabText(int N) {
  return FormatText(TranslateConstant("OptimizationNumberShort"), {std::to_string(N)});
}

// Returns LastPosition + 2 texts, so that a text's index is its track position and "+" comes last.
// With LastPosition 2: first lens, follow-up 1, follow-up 2, "+". With 0: first lens and "+".
std::vector<std::string> TRecordTracksLogic::TabTexts(int LastPosition, bool Narrow) {
  std::vector<std::string> texts{TranslateConstant(Narrow ? "FirstLensShort" : "FirstLens")};
  for (int n = 1; n <= LastPosition; ++n) texts.push_back(FollowUpTabText(n));
  texts.emplace_back("+");
  return texts;
}

// TabCount still includes the "+" tab, so the follow-up about to be created has position TabCount
// - 1.
TFollowUpQuestions TRecordTracksLogic::FollowUpQuestions(int TabCount, bool IsOstrevane, const TEyeData& Left,
                                                         const TEyeData& Right) {
  TFollowUpQuestions q;
  // Four tabs mean positions 0 to 2 plus "+", so the new one is the third follow-up. The test is
  // for equality: a fourth follow-up brings no such warning.
  q.ThirdFollowUpWarning = TabCount == 4;
  // One ortho-k eye is enough to allow the follow-up; it is refused when neither eye is ortho-k
  // outside IsOstrevane.
  q.OrthoKOnly = !IsOstrevane && !Left.IsOrthoK() && !Right.IsOrthoK();
  q.Question = TranslateConstant("NewLensMsg");
  // Two tabs mean that only the first lens exists. The extra warning appears when either eye still
  // has no known model at that point.
  if (TabCount == 2 && (Left.Model() == lmUnknown || Right.Model() == lmUnknown))
    q.Question = TranslateConstant("NewLensMsgWarning") + "\n" + q.Question;
  return q;
}

// Has three outcomes that callers must keep apart: blank input gives an empty text, input that
// cannot be read or equals MinDateTime gives nullopt, and a real date gives its dd/mm/yyyy form.
std::optional<std::string> TRecordTracksLogic::NormalisedDate(std::string_view Text) {
  if (Trimmed(std::string(Text)).isEmpty()) return std::string();
  TDateTime date = MinDateTime;
  try {
    date = TextToDate(Text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (date == MinDateTime) return std::nullopt;
  // The separator is set here so that the result does not depend on default format settings.
  TFormatSettings fs;
  fs.DateSeparator = '/';
  return FormatDateTime("dd/mm/yyyy", date, fs);
}

// Refuses when either date is unreadable. A blank date is not unreadable: it reaches IsLaterDate
// as an empty text, so a record without any order is decided there.
bool TRecordTracksLogic::DeleteFollowUpAllowed(const std::string& LastOrderDate, const std::string& CreationDate) {
  const auto order = NormalisedDate(LastOrderDate);
  const auto created = NormalisedDate(CreationDate);
  if (!order || !created) return false;
  return IsLaterDate(*order, *created);
}

bool TRecordTracksLogic::DeleteFollowUpAllowed(const TEyeData& Eye) {
  // The follow-up's own creation date: an order placed before it was created does not hold it.
  const std::string followUp = Eye.GetDataText(EyeKey::creation_date, "");
  // A track without a creation date of its own, such as one never stamped by CreateFollowUp, falls
  // back to the date held by the eye.
  return DeleteFollowUpAllowed(Eye.LastOrderDate, followUp.empty() ? Eye.CreationDate : followUp);
}

// The topography travels as compressed XML text inside the JSON; LoadStoredTopography undoes the
// two steps in reverse order.
json TRecordTracksLogic::TopographyJson(std::int32_t EyeId, std::int32_t Position, const TEyeValues& Topography) {
  return {{"topography_id", 0},
          {"eye_id", EyeId},
          {"position", Position},
          {"topography", CompressString(Topography.LXmlStr())},
          {"eye", Topography.Patient.Eye},
          {"topograph_id", static_cast<int>(Topography.Source)}};
}

std::string TRecordTracksLogic::TopographyJsonText(std::int32_t EyeId, std::int32_t Position,
                                                   const TEyeValues& Topography) {
  return TopographyJson(EyeId, Position, Topography).dump();
}

// Clears first, so nothing of an earlier topography survives a failed load. Throws when the
// "topography" member is missing or not a string; ReadStoredTopography catches that. The false
// flag goes with XML text, whereas Import passes true with a file name.
void TRecordTracksLogic::LoadStoredTopography(const json& Answer, TEyeValues& Topography) {
  Topography.Clear();
  Topography.LdXMLFromText(DecompressString(Answer.at("topography").get<std::string>()), false);
}

// True only on a plain contradiction: OD is the right eye, OS the left. A topography with an empty
// or different eye text is taken as belonging to the active eye, and no question is asked.
bool TRecordTracksLogic::IsOtherEye(TEyeSide ActiveSide, std::string_view TopographyEye) {
  return (ActiveSide == esLeft && TopographyEye == "OD") || (ActiveSide == esRight && TopographyEye == "OS");
}

// Leans towards "other": a missing name, an unreadable or missing birth date or an empty wearer
// all return true. The cost is one more confirmation in Import, while a wrong match would go
// unnoticed.
bool TRecordTracksLogic::IsOtherPatient(const TPatient& Patient, const json& Wearer) {
  if (!SameName(Patient.LastName, MemberText(Wearer, "wearer_lastname"))) return true;
  if (!SameName(Patient.FirstName, MemberText(Wearer, "wearer_firstname"))) return true;
  TDateTime birth = MinDateTime;
  try {
    birth = TextToDate(MemberText(Wearer, "wearer_birthdate"));
  } catch (const std::exception&) {
    return true;
  }
  // An unset date on either side proves nothing, so it does not count as a match.
  if (birth == MinDateTime || Patient.DOB == 0) return true;
  // The whole part of a TDateTime is the day and the fraction is the time, so 30000.0 and 30000.75
  // are the same birth date.
  return std::floor(birth) != std::floor(Patient.DOB);
}

// Kf and Ks come in dioptres and are turned into radii when the editors show millimetres. The
// axis, Ef and Es pass through unchanged in both units.
TTopographyKeratometry TRecordTracksLogic::KeratometryForEditors(const TEyeValues& Topography, float Ef, float Es,
                                                                 bool IsMeasureUnitMm) {
  const auto shown = [&](float Dioptres) {
    if (!IsMeasureUnitMm) return Dioptres;
    // A radius cannot be derived from a power of zero or below, so the editor gets NaN instead.
    return Dioptres > 0 ? PowerToRadius(Dioptres, KeratometricIndex) : NaN;
  };
  return {static_cast<float>(Topography.Patient.KFlatAxe), shown(Topography.Patient.KFlat),
          shown(Topography.Patient.KSteep), Ef, Es};
}

// --- Flows

TRecordTracks::TRecordTracks(TFrameRecord& Editor, const TRecordTrackControls& Controls) : FF(Editor), FC(Controls) {
  // Only the wide bar is connected; connecting the narrow one too would run each change twice. FF
  // is the context object, so Qt drops these connections with the frame, but the lambdas hold this
  // object, which must therefore exist as long as they can be called.
  QObject::connect(Wide(), &QTabBar::currentChanged, &FF, [this] { TabControlEnabledEyeChange(); });
  QObject::connect(FC.ButtonDeleteSuivi, &QPushButton::clicked, &FF, [this] { ButtonDeleteSuiviClick(); });
  // The button is passed as the sender because ImportEyeTopography uses it to choose position 0
  // over the active track.
  QObject::connect(FC.ButtonImportTopo, &QPushButton::clicked, &FF,
                   [this] { ImportEyeTopography(FC.ButtonImportTopo); });
  QObject::connect(FC.ButtonDeleteTopo, &QPushButton::clicked, &FF,
                   [this] { DeleteEyeTopography(FC.ButtonDeleteTopo); });
  // Wrapping the text in TMyFilename selects the overload that reads a file instead of the
  // topographer.
  FF.TopographyImport = [this](const std::string& Filename) { ImportEyeTopography(TMyFilename{Filename}); };
  FF.ImportEyeTopography = [this](QObject* Sender) { ImportEyeTopography(Sender); };
  // A lens frame clears its picture after the call: a deletion that did not happen stops it there.
  FF.DeleteEyeTopography = [this](QObject* Sender) {
    if (!DeleteEyeTopography(Sender)) throw EAbort();
  };
  // Held as a replaceable function; ImportEyeTopography treats an empty one as "not ready".
  CheckTopographerReady = [] { return ::CheckTopographerReady(toTms4); };
}

QTabBar* TRecordTracks::Wide() const { return FC.WideTabs; }
QTabBar* TRecordTracks::Narrow() const { return FC.NarrowTabs; }

// Chosen by side, not by active or inactive eye, so swapping the eyes moves no topography data.
TEyeValues& TRecordTracks::FirstFitting(TEyeSide Side) { return Side == esRight ? FF.TopoR0 : FF.TopoL0; }

// Rebuilds both bars without loading anything. Callers select a tab themselves afterwards, because
// the rebuild loses the current one.
void TRecordTracks::ShowFollowUpTabs(int LastPosition) {
  FF.Model().TrackAccess().SetLastPosition(LastPosition);
  for (QTabBar* tabs : {Wide(), Narrow()}) {
    // Removing and adding tabs moves the current index, which would otherwise start a track change
    // in the middle of the rebuild.
    const QSignalBlocker b(tabs);
    while (tabs->count() > 0) tabs->removeTab(0);
    for (const std::string& text : TRecordTracksLogic::TabTexts(LastPosition, tabs == Narrow()))
      tabs->addTab(QString::fromStdString(text));
  }
}

// Moves the display only: with signals blocked, no track is saved or loaded. Code that wants the
// change as well must call TabControlEnabledEyeChange itself.
void TRecordTracks::SelectTab(int Index) {
  for (QTabBar* tabs : {Wide(), Narrow()}) {
    const QSignalBlocker b(tabs);
    tabs->setCurrentIndex(Index);
  }
}

// Works as an undo because TabControlEnabledEyeChange updates PrevTab at its very end, so during a
// change it still names the track shown before.
void TRecordTracks::ShowPrevTab() { SelectTab(FF.PrevTab); }

// Single entry point for a tab change, from a click or a direct call. On failure both bars are
// back on the former tab when the last steps run, so they refresh whichever track is really shown.
void TRecordTracks::TabControlEnabledEyeChange() {
  const int index = Wide()->currentIndex();
  // An empty bar reports -1.
  if (index < 0) return;
  // Held to the end of the method, so that moving the tab back or rebuilding the bar does not
  // re-enter it.
  const QSignalBlocker detached(Wide());
  // The last tab is "+", and its index is also the position of the follow-up to create: with first
  // lens, follow-up 1 and "+", index 2 creates follow-up 2.
  if (index != Wide()->count() - 1) {
    if (!ChangeTrack(index)) ShowPrevTab();
  } else
    CreateFollowUp(index);
  FF.SetFollowUpActive(true);
  // Read from the bar again rather than taken from index, since a failed change has moved the bar
  // back.
  FF.PrevTab = Wide()->currentIndex();
  FF.DisplayEye();
}

// Saves the shown track before loading the other, because both use the same two eye objects and
// the load replaces what was typed. Returns false after a refused save or an exception, and the
// caller then restores the tabs.
bool TRecordTracks::ChangeTrack(int Index) {
  try {
    {
      const QSignalBlocker b(Narrow());
      Narrow()->setCurrentIndex(Index);
    }
    // Kept values stored from another station: the shown track stays, with them.
    if (!FF.SaveRecord(true)) return false;
    FF.LoadRecord(*FF.Model().Record().LeftEyeData, *FF.Model().Record().RightEyeData, FF.GetEyeEnabled()->RecordId,
                  Index);
    // The frame still shows the former track's values until the newly loaded eye is written into
    // it.
    FF.EyeToFrames(*FF.GetEyeEnabled(), false);
    UpdateDeleteFollowUpButton(true, false);
    return true;
  } catch (const std::exception& e) {
    ShowError("", &e);
    return false;
  }
}

// N is the position of the new follow-up, equal to the index of the "+" tab. The steps are: ask,
// save the shown track, load the last track as a template, turn it into the new one, save it, and
// only then rebuild the tabs.
bool TRecordTracks::CreateFollowUp(int N) {
  TEyeData& left = *FF.Model().Record().LeftEyeData;
  TEyeData& right = *FF.Model().Record().RightEyeData;
  const auto q = TRecordTracksLogic::FollowUpQuestions(Wide()->count(), FF.IsOstrevane(), left, right);
  bool go = !q.ThirdFollowUpWarning || Confirm(TranslateConstant("ThirdFollowUpWarning"));
  // A refused warning skips both this notice and the question below.
  if (go && q.OrthoKOnly) {
    ShowInformation(TranslateConstant("InfoFollowUpOrthoKOnly"));
    go = false;
  } else if (go) {
    go = Confirm(q.Question);
  }
  if (!go) {
    ShowPrevTab();
    return false;
  }
  // The shown track first: when the server refuses it, what was typed stays on screen (nothing is reloaded).
  try {
    if (!FF.SaveRecord(true)) {
      ShowPrevTab();
      return false;
    }
  } catch (const std::exception& e) {
    ShowError("", &e);
    ShowPrevTab();
    return false;
  }
  try {
    // Both buttons act on position 0, which is no longer the last track once a follow-up exists.
    FC.ButtonImportTopo->setEnabled(false);
    FC.ButtonDeleteTopo->setEnabled(false);
    const std::int32_t recordId = FF.GetEyeEnabled()->RecordId;
    // The new follow-up starts from the last track, whichever one is on screen: with N at 3 and
    // the first lens shown, track 2 is loaded.
    FF.LoadRecord(left, right, recordId, N - 1);
    TFormatSettings fs;
    fs.DateSeparator = '/';
    const std::string today = FormatDateTime("dd/mm/yyyy", FF.Clock(), fs);
    // Both eyes get the follow-up together, so their positions stay equal.
    for (TEyeData* eye : {&left, &right}) {
      // DeleteFollowUpAllowed later compares this date with the last order.
      eye->SetDataText(EyeKey::creation_date, today);
      eye->Position = N;
      // Must come after the load, since it moves the values of track N - 1 to their "old_" keys. A
      // second run on the same data would overwrite them with the new lens's values.
      TRecordTracksLogic::StartNewFollowUp(*eye, static_cast<std::int32_t>(AdvisorPreferences.VisualAcuityScaleVL),
                                           static_cast<std::int32_t>(AdvisorPreferences.VisualAcuityScaleVP));
      // The scales are also held in these fields, from which Import sets the combos.
      eye->RefraScaleVL = static_cast<std::int32_t>(AdvisorPreferences.VisualAcuityScaleVL);
      eye->RefraScaleVP = static_cast<std::int32_t>(AdvisorPreferences.VisualAcuityScaleVP);
    }
    // Another station made this follow-up meanwhile, and the practitioner kept it: nothing is created here.
    if (!FF.SaveRecord(false)) throw std::runtime_error(TranslateConstant("RecordChangedElsewhere"));
  } catch (const std::exception& e) {
    ShowError("", &e);
    // Back to the track shown before, as the server holds it.
    try {
      // The eyes in memory may already be half turned into track N, so the former track is read
      // again. PrevTab has not been changed yet.
      FF.LoadRecord(left, right, FF.GetEyeEnabled()->RecordId, FF.PrevTab);
    } catch (const std::exception& again) {
      ShowError("", &again);
    }
    ShowPrevTab();
    return false;
  }
  // Done after the save succeeded, so a failure leaves no tab for a follow-up that was not stored.
  ShowFollowUpTabs(N);
  SelectTab(N);
  // Created a moment ago, so the button is offered without comparing dates; a read-only record
  // still hides it.
  UpdateDeleteFollowUpButton(false, true);
  FF.EyeToFrames(*FF.GetEyeEnabled(), false);
  return true;
}

// Deletes the last follow-up, whichever track is shown. With four tabs (positions 0 to 2 and "+"),
// track 2 is deleted and track 1 is shown first.
void TRecordTracks::ButtonDeleteSuiviClick() {
  const int count = Wide()->count();
  // Two tabs are the first lens and "+", so there is no follow-up to delete.
  if (count <= 2) return;
  if (!Confirm(TranslateConstant("ConfirmFollowUpDelete"))) return;
  const int deleted = count - 2;
  // The shown track is saved and the previous one loaded before the server removes the follow-up: a save
  // after the removal would store the deleted follow-up again.
  SelectTab(count - 3);
  // Called directly because SelectTab blocks the signal that would normally start the change.
  TabControlEnabledEyeChange();
  // A failed change puts the bar back on PrevTab; any index other than the expected one means the
  // previous track was not loaded, and nothing is deleted.
  if (Wide()->currentIndex() != count - 3) return;
  try {
    if (!ClientModuleVusk) throw std::logic_error(TranslateConstant("ErrorNoServerModule"));
    ClientModuleVusk->DeleteFollowUp(FF.GetEyeEnabled()->RecordId, deleted);
    // Follows the server call, which leaves through an exception on failure, so the last position
    // and the tabs then stay as they were.
    FF.Model().TrackAccess().SetLastPosition(deleted - 1);
    for (QTabBar* tabs : {Wide(), Narrow()}) {
      const QSignalBlocker b(tabs);
      // Tab index and position are the same number; "+" slides into the freed place and again
      // marks the next position.
      tabs->removeTab(deleted);
    }
    FF.TopoS.Clear();
  } catch (const std::exception& e) {
    ShowError(TranslateConstant("DeleteFollowUpFailedMsg"), &e);
  }
  UpdateDeleteFollowUpButton(true, false);
  FF.UpdateEnabledControls();
}

// With FromDates the order and creation dates decide and Value is ignored; otherwise Value
// decides. The first lens (position 0) and a read-only record never offer the button.
void TRecordTracks::UpdateDeleteFollowUpButton(bool FromDates, bool Value) {
  const TEyeData& eye = *FF.GetEyeEnabled();
  bool enabled = false;
  if (eye.Position > 0 && !FF.Model().TrackAccess().RecordReadOnly())
    enabled = FromDates ? TRecordTracksLogic::DeleteFollowUpAllowed(eye) : Value;
  FC.ButtonDeleteSuivi->setEnabled(enabled);
  FC.ButtonDeleteSuivi->setVisible(enabled);
}

// --- Topographies

QImage TRecordTracks::TopographyPicture(const TEyeValues& Topography, const TEyeValues* Reference) {
  // With a reference, the picture is made using that topography's Iroc; follow-ups pass the first
  // fitting of the same side.
  const TRgbaImage picture = Reference ? Topography.GetPicture(PictureSize, true, Reference->Iroc)
                                       : Topography.GetPicture(PictureSize, false, {});
  if (picture.IsEmpty()) return {};
  // This QImage constructor only points at the pixels of the local picture, so copy() is needed to
  // give the result its own memory before that picture is destroyed.
  return QImage(picture.Bits(), picture.Width(), picture.Height(), picture.Stride(), QImage::Format_ARGB32).copy();
}

// Picture must be the one that shows Eye at this moment, as the method does not check the pairing.
void TRecordTracks::ShowFirstFittingTopography(TEyeData& Eye, const TEyeValues& Topography,
                                               TClickablePicture* Picture) {
  Picture->setPixmap(QPixmap::fromImage(TopographyPicture(Topography, nullptr)));
  BlocksToSpectrum(Topography.Heights, RingCount, Eye.TopoHeights);
  BlocksToSpectrum(Topography.Radius, RingCount, Eye.TopoRadius);
  // Set before the handlers are updated, because they read it to decide whether the picture can be
  // clicked.
  Eye.HasTopo = true;
  UpdatePictureHandlers();
}

void TRecordTracks::UpdatePictureHandlers() {
  // A picture is clickable while its eye has a first-fitting topography; swapping eyes swaps the pictures.
  const auto bind = [this](TClickablePicture* Picture, const TEyeData& Eye) {
    if (Eye.HasTopo)
      MakePictureClickable(Picture, [this, Picture] { ImageEnabledClick(Picture); });
    else
      ResetPictureClickable(Picture);
  };
  // The pictures stay with the active and inactive places while the eyes change between them, so
  // both are bound again after a swap.
  bind(FC.ImageEnabled, *FF.GetEyeEnabled());
  bind(FC.ImageDisabled, *FF.GetEyeDisabled());
}

// On false the topography is empty and the user may have been asked about deleting the stored one.
// Callers just show no picture and go on.
bool TRecordTracks::ReadStoredTopography(TEyeData& Eye, std::int32_t Position, const json& Answer,
                                         TEyeValues& Topography) {
  try {
    TRecordTracksLogic::LoadStoredTopography(Answer, Topography);
    return true;
  } catch (const std::exception& e) {
    // Written badly by some station: the track shows no topography, the rest of the record stays usable.
    Topography.Clear();
    TellUnreadableTopography(Eye, Position, e.what());
    return false;
  }
}

void TRecordTracks::TellUnreadableTopography(const TEyeData& Eye, std::int32_t Position, const std::string& Reason) {
  // Once per opening: the follow-up's topography is read again at every display.
  if (!FUnreadableTold.insert({Eye.EyeId, Position}).second) return;
  const std::string eye = TranslateConstant(Eye.EyeSide == esRight ? "RightEye" : "LeftEye");
  // TabTexts(Position) returns Position + 2 entries, so this index is within range: for position
  // 1, entry 1 of 3.
  const std::string track = TRecordTracksLogic::TabTexts(Position, false)[static_cast<std::size_t>(Position)];
  if (!Confirm(FormatText(TranslateConstant("ConfirmDeleteUnreadableTopography"), {eye, track, Reason}))) return;
  try {
    if (!ClientModuleVusk) throw std::logic_error(TranslateConstant("ErrorNoServerModule"));
    // Removes the stored copy only; the local one was cleared by ReadStoredTopography.
    const json answer = ClientModuleVusk->DeleteTopography(Eye.EyeId, Position);
    if (answer.contains("error"))
      ShowError(FormatText(TranslateConstant("DeleteTopographyFailedMsg"), {ErrorText(answer)}));
  } catch (const std::exception& e) {
    ShowError(FormatText(TranslateConstant("DeleteTopographyFailedMsg"), {e.what()}));
  }
}

void TRecordTracks::LoadOpeningTopographies() {
  // Starts a new opening, so an unreadable topography may be reported once more.
  FUnreadableTold.clear();
  if (!ClientModuleVusk) return;
  const auto load = [this](TEyeData& Eye, TEyeValues& Topography, TClickablePicture* Picture) {
    Topography.Clear();
    Eye.HasTopo = false;
    const json answer = ClientModuleVusk->LoadTopography(Eye.EyeId, 0);
    // An error answer is taken as "no topography" and not shown; the eye was already reset above.
    if (answer.contains("error")) return;
    if (!ReadStoredTopography(Eye, 0, answer, Topography)) return;
    ShowFirstFittingTopography(Eye, Topography, Picture);
  };
  TEyeData& left = *FF.Model().Record().LeftEyeData;
  TEyeData& right = *FF.Model().Record().RightEyeData;
  // Topographies go by side but pictures by active or inactive place, so with the right eye active
  // the left topography goes to ImageDisabled.
  const bool rightActive = FF.ActiveSide() == esRight;
  load(left, FF.TopoL0, rightActive ? FC.ImageDisabled : FC.ImageEnabled);
  load(right, FF.TopoR0, rightActive ? FC.ImageEnabled : FC.ImageDisabled);
  // Needed although ShowFirstFittingTopography does the same: an eye without a topography returns
  // before that call and would keep its old click handler.
  UpdatePictureHandlers();
}

void TRecordTracks::LoadFollowUpTopography() {
  UpdatePictureHandlers();
  TEyeData& eye = *FF.GetEyeEnabled();
  TEyeRecord* controller = FF.EyeRecord();
  // The first lens has no follow-up topography, so the lens frame's picture is emptied. The
  // controller may be null, here and below.
  if (eye.Position == 0 || !ClientModuleVusk) {
    if (controller) controller->SetImageTopo(QImage());
    return;
  }
  const json answer = ClientModuleVusk->LoadTopography(eye.EyeId, eye.Position);
  if (answer.contains("error")) {
    FF.TopoS.Clear();
    if (controller) controller->SetImageTopo(QImage());
    return;
  }
  if (!ReadStoredTopography(eye, eye.Position, answer, FF.TopoS)) {
    if (controller) controller->SetImageTopo(QImage());
    return;
  }
  // The first fitting of the active side serves as the reference, so the two topographies must
  // belong to the same eye.
  if (controller) controller->SetImageTopo(TopographyPicture(FF.TopoS, &FirstFitting(FF.ActiveSide())));
}

void TRecordTracks::ImportEyeTopography(QObject* Sender) {
  if (!CheckTopographerReady || !CheckTopographerReady()) return;
  // The record's own button targets the first fitting; any other sender, such as a lens frame,
  // targets the track shown.
  Import(Sender == FC.ButtonImportTopo ? 0 : FF.GetEyeEnabled()->Position, true, {});
}

void TRecordTracks::ImportEyeTopography(const TMyFilename& File) {
  Import(FF.GetEyeEnabled()->Position, false, File.Name);
}

// Order matters: read and check the patient, settle the track, settle the eye, store on the
// server, then update the screen. Each question refused returns before anything is stored, though
// a track or eye change already accepted remains.
void TRecordTracks::Import(std::int32_t Position, bool FromTomey, const std::string& File) {
  try {
    // A record open on another station takes no topography, however it arrives.
    if (FF.Model().TrackAccess().RecordReadOnly()) throw std::runtime_error(TranslateConstant("RecordReadOnlyInfo"));
    std::int32_t position = Position;
    // Lives inside the try block, so it is destroyed before the handler shows an error and the
    // message appears over an enabled editor.
    TImportDimming dimming(FF);
    TEyeValues topography;
    if (FromTomey) {
      topography.LoadAll();
      // One clock reading is split into day and time, so both belong to the same moment: 45000.75
      // gives date 45000 and time 0.75, which is 18:00.
      const TDateTime now = FF.Clock();
      topography.Patient2.Date = std::floor(now);
      topography.Patient2.Time = now - std::floor(now);
    } else {
      topography.LdXMLFromText(File, true);
      // A file from the topography channel may come from any examination: a patient that is not the open
      // wearer is only imported when the practitioner says so.
      const json wearer = ClientModuleVusk ? ClientModuleVusk->WearerData(FF.GetEyeEnabled()->WearerId) : json();
      // Without a server module the wearer is a null json, which counts as another patient, so the
      // question is asked.
      if (TRecordTracksLogic::IsOtherPatient(topography.Patient, wearer)) {
        const std::string patient =
            Trimmed(topography.Patient.LastName + " " + topography.Patient.FirstName).toStdString();
        if (!Confirm(FormatText(TranslateConstant("ConfirmTopoOtherPatient"), {patient}))) return;
      }
    }

    // Only the last track takes a topography: the earlier ones are read-only. The practitioner may send it
    // there instead; nothing of the read-only track changes.
    const int last = FF.Model().TrackAccess().LastPosition();
    // For example, importing to the first lens (0) when follow-up 2 is the last track offers to
    // send the topography to track 2.
    if (position < last) {
      const std::string question =
          FormatText(TranslateConstant("ConfirmTopoImportReadOnlyTrack"),
                     {Wide()->tabText(position).toStdString(), Wide()->tabText(last).toStdString()});
      if (!Confirm(question)) return;
      // As a click on its tab: the track shown is left and the last one loaded.
      Wide()->setCurrentIndex(last);
      // The tab signal runs the whole change before setCurrentIndex returns, so the result can be
      // tested at once. If the last tab was already current, no signal is sent and the position
      // already matches.
      if (FF.GetEyeEnabled()->Position != last) return;  // the change failed and said why
      position = last;
    }

    if (TRecordTracksLogic::IsOtherEye(FF.ActiveSide(), topography.Patient.Eye)) {
      if (!Confirm(TranslateConstant("ConfirmTopoImportSwitch"))) return;
      const TEyeSide before = FF.ActiveSide();
      FF.RectangleDisabledClick();
      if (FF.ActiveSide() == before) return;  // the swap failed and said why
    }

    // Fetched after the possible track change and eye swap, since either can change which eye and
    // data are active.
    TEyeData& eye = *FF.GetEyeEnabled();
    if (!ClientModuleVusk) throw std::logic_error(TranslateConstant("ErrorNoServerModule"));
    const json answer =
        ClientModuleVusk->SaveTopography(TRecordTracksLogic::TopographyJson(eye.EyeId, position, topography));
    if (answer.contains("error")) {
      // Nothing stored: the keratometry and the editors stay as they are.
      ShowError(FormatText(TranslateConstant("SaveTopographyFailedMsg"), {ErrorText(answer)}));
      return;
    }

    // A follow-up topography changes just TopoS and the lens frame's picture; the keratometry
    // editors are fed by the first fitting alone.
    if (position > 0) {
      FF.TopoS.FillFrom(topography);
      if (FF.EyeRecord()) FF.EyeRecord()->SetImageTopo(TopographyPicture(FF.TopoS, &FirstFitting(FF.ActiveSide())));
    } else {
      FirstFitting(FF.ActiveSide()).FillFrom(topography);
      float theta = NaN, kf = NaN, ks = NaN, ef = NaN, es = NaN;
      {
        // The editors take the topography's keratometry; the one change flow follows below.
        const auto held = FF.Model().Hold(TEditorHold::Changes);
        // For Medmont, Ef and Es are kept as they came back even when the calculation reports
        // failure. For other sources a failure empties both, while the axis, Kf and Ks come from
        // the topography itself.
        if (!topography.CalculateKeratometry(static_cast<int>(topography.Source), theta, kf, ks, ef, es) &&
            topography.Source != toMedmont)
          ef = es = NaN;  // the library could not compute them (and said so)
        const auto k = TRecordTracksLogic::KeratometryForEditors(topography, ef, es, FF.IsMeasureUnitMm);
        FC.NbKeraAxe->SetValue(k.Axe);
        FC.NbKeraKf->SetValue(k.Kf);
        FC.NbKeraKs->SetValue(k.Ks);
        FC.NbKeraEf->SetValue(k.Ef);
        FC.NbKeraEs->SetValue(k.Es);
      }
      // Placed after the inner block because the hold ends there; one call for the five editors
      // replaces five separate change passes.
      FF.OnEyeValueChange(FC.NbKeraKs);
      ShowFirstFittingTopography(eye, topography, FC.ImageEnabled);
      // Set before the combo is selected below, which reads this field.
      eye.KeraTopograph = static_cast<std::int32_t>(topography.Source);
      FF.UpdateEnabledControls();
    }
    SelectByTag(FC.ComboTopographs, eye.KeraTopograph);
    SelectByTag(FC.ComboScaleVL, eye.RefraScaleVL);
    SelectByTag(FC.ComboScaleVP, eye.RefraScaleVP);
    FF.ShowAcuities();
  } catch (const std::exception& e) {
    ShowError("", &e);
  }
}

// Returns true only when the server has deleted the topography and the local copy is cleared.
// Refusal, read-only track, server error and exception all give false, which the frame's callback
// turns into EAbort.
bool TRecordTracks::DeleteEyeTopography(QObject* Sender) {
  try {
    TEyeData& eye = *FF.GetEyeEnabled();
    // The same choice as for the import: the record's button means position 0, any other sender
    // the track shown.
    const std::int32_t position = Sender == FC.ButtonDeleteTopo ? 0 : eye.Position;
    // The topography of a track shown only stays, whichever control asked.
    if (FF.Model().TrackAccess().IsReadOnly(position)) return false;
    if (!Confirm(TranslateConstant("ConfirmDeleteTopographyMsg"))) return false;
    if (!ClientModuleVusk) throw std::logic_error(TranslateConstant("ErrorNoServerModule"));
    const json answer = ClientModuleVusk->DeleteTopography(eye.EyeId, position);
    if (answer.contains("error")) {
      ShowError(FormatText(TranslateConstant("DeleteTopographyFailedMsg"), {ErrorText(answer)}));
      return false;
    }
    // A follow-up deletion leaves the first fitting, its picture and HasTopo untouched.
    if (position > 0) {
      FF.TopoS.Clear();
      if (FF.EyeRecord()) FF.EyeRecord()->SetImageTopo(QImage());
      return true;
    }
    ShowNoTopography(FC.ImageEnabled);
    ResetPictureClickable(FC.ImageEnabled);
    eye.HasTopo = false;
    FF.UpdateEnabledControls();
    FirstFitting(FF.ActiveSide()).Clear();
    return true;
  } catch (const std::exception& e) {
    ShowError("", &e);
    return false;
  }
}

void TRecordTracks::ImageEnabledClick(TClickablePicture* Picture) {
  // The eye is looked up at the moment of the click, so after a swap the picture opens with the
  // axis of the eye it now shows.
  const TEyeData& eye = Picture == FC.ImageEnabled ? *FF.GetEyeEnabled() : *FF.GetEyeDisabled();
  TFormViewTopography::Execute(Picture->pixmap().toImage(), QString::fromStdString(TranslateConstant("TopographyName")),
                               eye.KeraAxe);
}
