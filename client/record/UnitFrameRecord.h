#pragma once
// The editor of one opened record: both eyes of a wearer at one track. The active eye in the wide column with
// its measurement editors, its lens choice and the lens frame of its family; the other eye in the narrow
// read-only column (a click on its title saves and swaps). Every edit runs the one change flow of
// TRecordChangeFlow; saving writes both eyes as one record JSON through SetWearerRecord.
//
// The main window creates the editor once, calls Init at every opening, binds ButtonSave and closes a record
// with CloseNotes, SaveRecord(true) and its unlock request.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "UnitClientServices.h"
#include "UnitCommonTypes.h"
#include "UnitDateUtils.h"
#include "UnitEyeData.h"
#include "UnitOrder.h"
#include "UnitEyeValues.h"
#include "RecordAsRead.h"
#include "RecordEditorModel.h"
#include "RecordEditorState.h"
#include "TrackAccess.h"

class QComboBox;
class QPushButton;
class QTimer;
class QToolButton;
class QVariantAnimation;
class TEditorNotes;
class IRecordParts;
class TEyeRecord;
class TInfoMarquee;
class TFrameRecordServices;
class TRecordTracks;

namespace Ui {
class FrameRecord;
}

// A collapsible input group: a title bar (a click in its top 20 pixels toggles it) over the group's body.
// The form lays it out: its header "<name>Header" over its body "<name>Body", the editors of the group children
// of the body.
class TExpander : public QWidget {
  Q_OBJECT
 public:
  explicit TExpander(QWidget* Parent = nullptr);
  // Takes the header and the body of the form, once it is set up.
  void Attach();
  QWidget* Body() const { return FBody; }
  bool IsExpanded() const;
  void SetIsExpanded(bool Value);

 private:
  QToolButton* FHeader = nullptr;
  QWidget* FBody = nullptr;
};

// The order dialog, as the editor's order button calls it. The orders feature installs it.
class IOrderDialog {
 public:
  virtual ~IOrderDialog() = default;
  // True when an order was made; Dates then holds the dates to keep in both eyes.
  virtual bool Execute(std::int32_t RecordId, int TrackCount, TOrderDates& Dates) = 0;
};

class TFrameRecord : public QWidget {
  Q_OBJECT

 public:
  // The lens frames and fitting dialogs of each opened record come from Parts (which outlives the editor).
  explicit TFrameRecord(IRecordParts& Parts, QWidget* AOwner = nullptr);
  ~TFrameRecord() override;

  // Opens a record; RecId 0 creates a new record on the server first. Side is not used: the right eye is
  // always shown first. A new record that cannot be created raises the failure (the caller shows it and
  // closes the editor): no editor stays open on record 0.
  void Init(std::int32_t WearerId, std::int32_t RecId, std::int32_t UserId, int Side);
  // The server's record at that track (-1 the last) into the two eyes.
  void LoadRecord(TEyeData& LeftEye, TEyeData& RightEye, std::int32_t RecId, std::int32_t Position);
  // ReadData: the frame and the editors are read into the active eye first. An "error" answer raises it.
  // A read-only track is not written (its notes are); a record opened read-only is not written at all.
  // When the track's stored values changed since this station read them (another station stored the record),
  // the practitioner is asked first: overwrite them, or reload them and keep reading (False: nothing was written,
  // the eyes and editors show the stored values).
  bool SaveRecord(bool ReadData);
  // The next opening shows the record only: nothing is typed into it, nothing of it is stored (the record is open
  // on another station).
  bool ReadOnlyRecord = false;
  // Whether the shown track is an earlier one (the first lens once a follow-up exists, a follow-up before the
  // last): it is shown, takes no input and is never written.
  bool IsTrackReadOnly() const;
  // Which tracks of the open record take changes: every input path asks it.
  const TTrackAccess& TrackAccess() const { return FModel.TrackAccess(); }
  // The open record and the editor's state without its widgets.
  TRecordEditorModel& Model() { return FModel; }
  TEyeData* GetEyeEnabled() const;
  TEyeData* GetEyeDisabled() const;
  // A topography received over the topography channel, into the open record (the tracks feature installs
  // the import, TopographyImport).
  void DirectImport(const std::string& Filename);
  std::function<void(const std::string& Filename)> TopographyImport;
  // The controller's topography events of the open record (the tracks feature installs them).
  std::function<void(QObject*Sender)> ImportEyeTopography, DeleteEyeTopography;

  void RaiseErrorsAndRenderFluo(QObject* Sender);
  void SetFollowUpActive(bool State);
  // The new follow-up tab ("+") as the record editor state says.
  void ShowFollowUpTabEnabled(bool Enabled);
  void DisplayInfo(int Level, const QString& Text);
  // Where a change of that control comes from: the group the editor placed it in; a control of the lens frame or
  // a fitting dialog is the lens (nullptr: no control).
  TChangeOrigin OriginOf(const QObject* Sender) const;
  TEyeSide ActiveSide() const { return FModel.ActiveSide(); }
  TEyeRecord* EyeRecord() const { return FEyeRecord.get(); }
  // The track tabs, follow-ups and topographies of the open record.
  TRecordTracks& Tracks() { return *FTracks; }

  // The record closes (main window) or an order closes it: the notes are stored, then their window is closed (it
  // stores once more) and freed. A failed store throws and leaves the window open.
  void CloseNotes();
  TEditorNotes& Notes() { return *FNotes; }

  // The order dialog (nullptr: the order button saves and does nothing more) and how the editor asks the
  // main window to close the record.
  IOrderDialog* OrderDialog = nullptr;
  std::function<void()> OnRequestClose;
  // The clock of the child test.
  std::function<TDateTime()> Clock;

  // Shows the record already held by the eyes (tools and screens without a server); no server call. The opening
  // is Init's, the families offered included; the eyes are shown without their record's follow-up tabs.
  void ShowEyes(std::unique_ptr<TEyeData> Left, std::unique_ptr<TEyeData> Right);

  // --- Fields
  TEyeValues TopoL0{}, TopoR0{}, TopoS{};
  int PrevTab = 0;
  bool IsMeasureUnitMm = true;

  // The form's save button; the main window binds it: a click closes the record.
  QPushButton* ButtonSave = nullptr;
  // The two eyes' columns, which an import of the tracks feature dims while it works.
  QWidget *LayoutEnabled = nullptr, *LayoutDisabled = nullptr;

  // --- Handlers (public for the tracks feature and tests)
  void OnEyeValueChange(QObject* Sender);
  void LensValueChanged(QObject* Sender, TChangeOrigin Origin);
  void RectangleDisabledClick();
  void ButtonPrintCmdClick();
  void ButtonWriteNotesClick();
  void ComboBoxSwitchEditChange();
  void UpdateEnabledControls();
  void DisplayEye();
  // The eye into the lens frame; KeepSettings keeps the frame's settings for the model as they are.
  void EyeToFrames(TEyeData& Eye, bool KeepSettings);
  // The acuity combos of the active eye, its scales as the scale combos show them.
  void ShowAcuities();
  // Whether the user works in the maker's mode.
  bool IsOstrevane();

 protected:
  void resizeEvent(QResizeEvent* Event) override;
  // Tab in the previous lens's addition goes back to the refraction's sphere; Enter in its name goes on to R0.
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  // The steps of the change flow are the editor's own private steps, one for one.
  class TChangeSteps;
  // Where the eyes of an opening come from: the server (a record id, 0 to create one) or memory.
  struct TOpening;
  // The one opening of a record, from the server (Init) or from memory (ShowEyes).
  void Open(TOpening Opening);
  // The controller of the lens frames for the opened record, linked to the editor.
  void MakeEyeRecord();
  // The family combo with the families offered.
  void FillLensFamilies(bool OrthoK);
  void BuildForm();
  void SetActiveSide(TEyeSide Value);
  void RefreshLensParameters(QObject* Sender, TChangeOrigin Origin);
  void EditorsToEye();
  void FramesToEye();
  void DisplayKeratometry();
  void DisplayNarrowColumn();
  void ArrangeLensArea();
  void SelectLensType(std::uint8_t LensType);
  void ComboBoxTypesChange(QObject* Sender);
  void SelectDefaultModel(TChangeOrigin Origin);
  void ComboBoxModelsChange(QObject* Sender);
  void FillMaterials();
  void ComboBoxMatChange();
  void ComboBoxMaterialColorChange();
  void EditTrigramChange();
  void SelectMaterial(const std::string& Material);
  void SelectTint(const std::string& Tint);
  void ScaleChange(QComboBox* Scale, QComboBox* Mono, QComboBox* Bino, TVisualAcuityScaleType Type);
  bool IsChildWearer();
  int SelectedLensType() const;
  TModel SelectedModel() const;
  void ShowAstigmatism();
  void ResetTabs();
  void ClearTopographyPictures();
  // The band's text enters by its close button: its right margin follows the button.
  void ResizeMarquee();

  // The form names the editor's controls and owns them; the editor reaches them through it.
  std::unique_ptr<Ui::FrameRecord> FUi;
  // Made in code, not in the form: the band's scrolling, the info line's timeout and the delayed band resize.
  QVariantAnimation* FloatAnimInfoMarquee = nullptr;
  QTimer *TimerInfo = nullptr, *TimerResize = nullptr;
  TRecordEditorModel FModel;
  IRecordParts& FRecordParts;
  // The eyes handed to the frames and the fitting dialogs of each opened record.
  class TEditorEyes;
  std::unique_ptr<TEditorEyes> FEyes;
  std::unique_ptr<TEyeRecord> FEyeRecord;
  std::unique_ptr<TInfoMarquee> FMarquee;
  std::unique_ptr<TEditorNotes> FNotes;
  std::unique_ptr<TFrameRecordServices> FServices;
  std::unique_ptr<TClientServicesScope> FServicesScope;
  std::unique_ptr<TRecordTracks> FTracks;
  int FPrevTypeIndex = -1;
  TRefractionEntry FRefraction;
  QObject* FTypedInto = nullptr;  // the editor typed into since its last change
  // A change flow shows the eye in the lens frame up to three times; the frame's settings for the model (its
  // catalog bounds, what it shows, its tab order) are applied at the first, the others find them in place.
  struct TSettingsApplied {
    const void* Frame = nullptr;
    int LensType = -1, Position = -1;
    TModel Model = lmUnknown;
  };
  std::optional<TSettingsApplied> FSettingsApplied;  // while a change flow runs
  // The open track's stored values as last read or written here.
  TRecordAsRead FAsRead;
};
