#pragma once
// The tracks of the open record and the topographies of its eyes. A record holds, for both eyes together, a
// first fitting (position 0) and follow-ups 1..n, shown as tabs of the record editor ("Première lentille",
// "Suivi n", "+"); each eye keeps at most one topography per position on the server.
//
// TRecordTracksLogic holds the rules that need no widget (what a new follow-up keeps of the track it starts
// from, the tab texts, the delete-button dates, the topography JSON, the eye and patient checks); TRecordTracks
// runs the tab, follow-up and topography flows over the editor's tab bars, pictures and buttons.

#include <QImage>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "UnitCommonTypes.h"
#include "UnitEyeValues.h"
#include "UnitVars.h"

class QComboBox;
class QObject;
class QPushButton;
class QTabBar;
class TClickablePicture;
class TEditNumeric;
class TEyeData;
class TFrameRecord;

// The path of a received exchange-XML file, as the sender of an import.
struct TMyFilename {
  std::string Name;
};

// The keratometry a first-fitting topography puts into the editors, in the unit the editors show.
struct TTopographyKeratometry {
  float Axe, Kf, Ks, Ef, Es;
};

// What "+" asks before a follow-up is created.
struct TFollowUpQuestions {
  bool ThirdFollowUpWarning = false;  // two follow-ups exist: later orders become impossible
  bool OrthoKOnly = false;            // outside the maker's mode, follow-ups are for ortho-k lenses only
  std::string Question;               // the confirmation
};

struct TRecordTracksLogic {
  // A new follow-up starts from the values of the track before it: the lens worn goes to the "old_" keys, the
  // observations of the visit are reset. ScaleVL and ScaleVP are the practitioner's preferred acuity scales.
  static void StartNewFollowUp(TEyeData& Eye, std::int32_t ScaleVL, std::int32_t ScaleVP);

  // "Suivi n" (the translated "OptimizationNumberShort" with n).
  static std::string FollowUpTabText(int N);
  // The tab texts of a record whose last track is LastPosition, "+" included; Narrow for the narrow column.
  static std::vector<std::string> TabTexts(int LastPosition, bool Narrow);

  static TFollowUpQuestions FollowUpQuestions(int TabCount, bool IsOstrevane, const TEyeData& Left,
                                              const TEyeData& Right);

  // A stored date (dd/mm/yyyy, yyyy-mm-dd or ISO 8601) as "dd/mm/yyyy"; empty for an empty text; nothing for a
  // text that holds no valid date.
  static std::optional<std::string> NormalisedDate(std::string_view Text);
  // Whether the last follow-up may still be deleted: no order since it was created (the order date empty or
  // earlier than the creation date). A date that cannot be read forbids it.
  static bool DeleteFollowUpAllowed(const std::string& LastOrderDate, const std::string& CreationDate);
  // The same for an eye at its track: the follow-up's own creation date, else the record's.
  static bool DeleteFollowUpAllowed(const TEyeData& Eye);

  // The topography JSON of InsertOrUpdateTopography: "topography_id" 0, "eye_id", "position", "topography" (the
  // compressed exchange XML), "eye", "topograph_id", in this order, as UTF-8 text.
  static std::string TopographyJsonText(std::int32_t EyeId, std::int32_t Position, const TEyeValues& Topography);
  static nlohmann::ordered_json TopographyJson(std::int32_t EyeId, std::int32_t Position, const TEyeValues& Topography);
  // The topography read back from the "topography" member of a LoadTopography answer.
  static void LoadStoredTopography(const nlohmann::ordered_json& Answer, TEyeValues& Topography);

  // Whether a topography of that eye ("OD", "OS") belongs to the eye that is not active.
  static bool IsOtherEye(TEyeSide ActiveSide, std::string_view TopographyEye);
  // Whether the topography's patient is not the wearer of the open record (GetWearerData's "wearer_lastname",
  // "wearer_firstname", "wearer_birthdate"): names compared without regard to case and outer blanks, birth
  // dates by day. A topography without a name or birth date does not match.
  static bool IsOtherPatient(const TPatient& Patient, const nlohmann::ordered_json& Wearer);

  // The values the editors take from a first-fitting topography: its flat axis and keratometry (dioptres, as
  // they are, or millimetres, 337.5 / value) and the eccentricities Ef and Es computed for it.
  static TTopographyKeratometry KeratometryForEditors(const TEyeValues& Topography, float Ef, float Es,
                                                      bool IsMeasureUnitMm);
};

// The editor's controls the tracks feature works on (the editor's form owns them).
struct TRecordTrackControls {
  // The track tabs of the wide (active eye) and of the narrow column.
  QTabBar *WideTabs = nullptr, *NarrowTabs = nullptr;
  QPushButton *ButtonDeleteSuivi = nullptr, *ButtonImportTopo = nullptr, *ButtonDeleteTopo = nullptr;
  // The first-fitting topography pictures of the active and of the other eye.
  TClickablePicture *ImageEnabled = nullptr, *ImageDisabled = nullptr;
  // The keratometry a first-fitting topography fills in.
  TEditNumeric *NbKeraAxe = nullptr, *NbKeraKf = nullptr, *NbKeraKs = nullptr, *NbKeraEf = nullptr, *NbKeraEs = nullptr;
  // The topograph and the acuity scales an imported topography shows again.
  QComboBox *ComboTopographs = nullptr, *ComboScaleVL = nullptr, *ComboScaleVP = nullptr;
};

class TRecordTracks {
 public:
  // Binds the editor's track tabs, follow-up and topography buttons and its topography events.
  TRecordTracks(TFrameRecord& Editor, const TRecordTrackControls& Controls);

  // --- Tracks
  // The tab chosen in the wide column: the shown track is saved and the chosen one loaded, or "+" creates the
  // next follow-up.
  void TabControlEnabledEyeChange();
  // Deletes the last follow-up: on the server first, its tab only when the server removed it.
  void ButtonDeleteSuiviClick();
  // FromDates: from the active eye's order and creation dates; else Value. Disabled on the first-lens track.
  void UpdateDeleteFollowUpButton(bool FromDates, bool Value);
  // One tab per follow-up up to LastPosition before "+", in both columns (the opening of a record).
  void ShowFollowUpTabs(int LastPosition);

  // --- Topographies
  // The first-fitting topographies of both eyes, at the opening of a stored record.
  void LoadOpeningTopographies();
  // The topography of the follow-up shown (a difference map in the follow-up frame), at every display.
  void LoadFollowUpTopography();
  // From the Tomey software (Sender: the editor's import button or a lens frame's) or from a received file.
  void ImportEyeTopography(QObject* Sender);
  void ImportEyeTopography(const TMyFilename& File);
  // True when the topography was deleted: not after No to the confirmation, nor when the server refused or failed.
  bool DeleteEyeTopography(QObject* Sender);
  // The viewer of a first-fitting topography picture.
  void ImageEnabledClick(TClickablePicture* Picture);

  // Whether the Tomey software can hand over an examination (shows why not); the default is the readiness check
  // of the import sources.
  std::function<bool()> CheckTopographerReady;

  // Picture of a topography: first fitting, or the difference against Reference.
  static QImage TopographyPicture(const TEyeValues& Topography, const TEyeValues* Reference);

 private:
  bool ChangeTrack(int Index);
  bool CreateFollowUp(int N);
  void SelectTab(int Index);
  void ShowPrevTab();
  void Import(std::int32_t Position, bool FromTomey, const std::string& File);
  void ShowFirstFittingTopography(TEyeData& Eye, const TEyeValues& Topography, TClickablePicture* Picture);
  // The topography of a LoadTopography answer; False, the practitioner told and offered its deletion, when it
  // cannot be read.
  bool ReadStoredTopography(TEyeData& Eye, std::int32_t Position, const nlohmann::ordered_json& Answer,
                            TEyeValues& Topography);
  void TellUnreadableTopography(const TEyeData& Eye, std::int32_t Position, const std::string& Reason);
  void UpdatePictureHandlers();
  TEyeValues& FirstFitting(TEyeSide Side);
  QTabBar* Wide() const;
  QTabBar* Narrow() const;

  TFrameRecord& FF;
  const TRecordTrackControls FC;
  // The unreadable topographies (eye id, position) told of since the record was opened.
  std::set<std::pair<std::int32_t, std::int32_t>> FUnreadableTold;
};
