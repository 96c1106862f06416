/*
 * Edits a wearer's record: one eye in a wide column of editors, the other as read-only texts in a
 * narrow one. Open loads or creates the record and DisplayEye writes the active eye into the
 * widgets; from then on a change runs through LensValueChanged, which reads the editors back,
 * refreshes the lens and raises the remarks. Holds on FModel keep the program's own writes from
 * being taken for typed changes, so code that fills widgets takes one first or blocks their
 * signals. SaveRecord stores both eyes together, after comparing the server's values with those
 * last read.
 */
#include "UnitFrameRecord.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>

#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>

#include "EditNumerique.h"
#include "UnitAdvisorPreferences.h"
#include "UnitCaptions.h"
#include "UnitChangeSender.h"
#include "UnitClientModuleVusk.h"
#include "UnitDialogs.h"
#include "UnitEyeDataCompute.h"
#include "UnitEyeDataJson.h"
#include "UnitFileLauncher.h"
#include "UnitFormNotes.h"
#include "UnitFrameLens.h"
#include "UnitLens.h"
#include "UnitMarquee.h"
#include "UnitMaterials.h"
#include "UnitMath.h"
#include "UnitPictureClickable.h"
#include "UnitRecord.h"
#include "RecordFrameValues.h"
#include "RecordTracks.h"
#include "UnitSettings.h"
#include "UnitStationFormat.h"
#include "UnitTopographs.h"
#include "UnitVars.h"
#include "UnitVisualAcuityScale.h"
#include "UnitWidgetSinks.h"
#include "UnitWidgetTags.h"
#include "ui_UnitFrameRecord.h"

namespace {

// Engages an optional for the outermost of nested scopes and empties it when that scope ends.
template <typename T>
class TEngagedWhileOuter {
 public:
  // An empty optional at construction marks the outermost scope, which fills it and later empties
  // it. A nested scope finds it filled and leaves it alone, so what the outer scope remembered
  // survives the inner one.
  explicit TEngagedWhileOuter(std::optional<T>& Value) : FValue(Value), FOuter(!Value) {
    if (FOuter) FValue.emplace();
  }
  ~TEngagedWhileOuter() {
    if (FOuter) FValue.reset();
  }
  TEngagedWhileOuter(const TEngagedWhileOuter&) = delete;
  TEngagedWhileOuter& operator=(const TEngagedWhileOuter&) = delete;

 private:
  std::optional<T>& FValue;
  const bool FOuter;
};

// Stands for "no value" in the measurements. It differs from itself in a comparison, so it has to
// be tested with isnan.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
using L = TRecordEditorLogic;

// A shown value with the station's decimal separator; empty for NaN.
QString StationNumber(float Value, int Decimals) {
  // Without this test an unset measurement would appear as the text "nan".
  if (std::isnan(Value)) return {};
  return QString::number(Value, 'f', Decimals).replace(QLatin1Char('.'), StationDecimalSeparator());
}

// "SPH: <tab>-2,00 ": a narrow-column label, its caption by key.
QString NarrowText(const char* CaptionKey, float Value, int Decimals) {
  const QString number = StationNumber(Value, Decimals);
  return QString("%1: \t%2 ").arg(TrKey(CaptionKey), number);
}

// A keratometry value of the narrow column, stored in millimetres, shown in the editor's unit.
QString KeraNarrowText(const char* CaptionKey, float Mm, bool IsMeasureUnitMm) {
  const float v = L::KeraToDisplay(Mm, IsMeasureUnitMm);
  const QString number = StationNumber(v, 2);
  return QString("%1: \t%2%3").arg(TrKey(CaptionKey), number, IsMeasureUnitMm ? " " : "");
}

// An editor shows a stored value in its own decimals, a radius in the unit chosen: read back, that text would
// store the rounded value (or another radius). The stored value stays while the editor shows it; only what the
// practitioner types, or the program writes in its place, is read.
constexpr const char* ShownText = "ShownText";

// The order matters: the text is read back after SetValue has formatted it. With two decimals, a
// stored 7.846 appears as 7.85; the property keeps 7.846 and ShownText keeps the text that stands
// for it.
void ShowStored(TEditNumeric* Editor, float Shown, float Stored) {
  Editor->SetValue(Shown);
  Editor->setProperty(WidgetTags::TagFloat, Stored);
  Editor->setProperty(ShownText, Editor->text());
}

// The stored value while the editor still shows it, else Read (its value, converted where the unit asks).
float StoredOr(const TEditNumeric* Editor, float Read) {
  // The comparison is by text, so retyping exactly what was shown also gives back the stored
  // value. An editor that ShowStored never filled has no such property and is read as it stands.
  const QVariant shown = Editor->property(ShownText);
  return shown.isValid() && shown.toString() == Editor->text() ? Editor->property(WidgetTags::TagFloat).toFloat()
                                                               : Read;
}
float StoredOr(const TEditNumeric* Editor) { return StoredOr(Editor, Editor->Value()); }

float ItemTagFloat(const QComboBox* Combo) {
  // An index of -1 means that nothing is selected; this and an item without a numeric tag both
  // give NaN, the "no value" of the measurements.
  const int i = Combo->currentIndex();
  if (i < 0) return NaN;
  const QVariant v = Combo->itemData(i, WidgetTags::TagFloatRole);
  return v.isValid() ? v.toFloat() : NaN;
}

// Default covers only the case of no selection; an item that carries no tag reads as 0, because an
// invalid QVariant converts to 0.
int ItemTag(const QComboBox* Combo, int Default = -1) {
  const int i = Combo->currentIndex();
  return i < 0 ? Default : Combo->itemData(i, WidgetTags::TagRole).toInt();
}

std::string ItemTagString(const QComboBox* Combo) {
  const int i = Combo->currentIndex();
  return i < 0 ? std::string() : Combo->itemData(i, WidgetTags::TagStringRole).toString().toStdString();
}

// findData answers -1 for a tag that is not listed, which clears the selection instead of leaving
// the old item shown. The current index may change here, so callers that only display a value
// block the combo's signals.
void SelectByTag(QComboBox* Combo, int Tag) { Combo->setCurrentIndex(Combo->findData(Tag, WidgetTags::TagRole)); }

void SelectByTagString(QComboBox* Combo, const std::string& Tag) {
  Combo->setCurrentIndex(Combo->findData(QString::fromStdString(Tag), WidgetTags::TagStringRole));
}

// A text set only when it differs: a line edit set again loses its cursor and undo history, and a label with
// word wrap lays its row out again.
template <class W>
void SetTextIfChanged(W* Widget, const QString& Text) {
  if (Widget->text() != Text) Widget->setText(Text);
}

void SetLabelAlarm(QLabel* Label, bool Alarm) {
  // The style is set only when it differs, since the labels are gone through at every eye
  // displayed and a new style sheet makes Qt polish the widget again.
  SetStyleSheetIfChanged(Label, Alarm ? QStringLiteral("color: #FF0000; font-weight: bold;")
                                      : QStringLiteral("color: #000000; font-weight: normal;"));
}

void SetBounds(TEditNumeric* Editor, const TEditorBounds& Bounds) {
  Editor->SetLowMaxBound(Bounds.LowMaxBound);
  Editor->SetLowMinBound(Bounds.LowMinBound);
  Editor->SetHighMinBound(Bounds.HighMinBound);
  Editor->SetHighMaxBound(Bounds.HighMaxBound);
}

// Where a change of the control comes from, told to the change flow: set where the control is placed.
constexpr const char* ChangeOriginProperty = "ChangeOrigin";
// Stored as a dynamic property of the control and read back by OriginOf. A control that was never
// given one counts as a lens control.
void TakesChanges(QObject* Control, TChangeOrigin Origin) {
  Control->setProperty(ChangeOriginProperty, static_cast<int>(Origin));
}

// The parameter grid of the narrow column.
class TGridSink : public IGridSink {
 public:
  explicit TGridSink(QTableWidget* Grid) : FGrid(Grid) {}
  void ClearRows() override { FGrid->setRowCount(0); }
  void AddRow(const std::string& Column0, const std::string& Column1) override {
    // Taken before the insertion, the count is the index of the new last row. The grid becomes the
    // owner of both items.
    const int r = FGrid->rowCount();
    FGrid->insertRow(r);
    FGrid->setItem(r, 0, new QTableWidgetItem(QString::fromStdString(Column0)));
    FGrid->setItem(r, 1, new QTableWidgetItem(QString::fromStdString(Column1)));
  }

 private:
  QTableWidget* FGrid;
};

}  // namespace

// What the fitting core asks of the client while the editor exists: the module's answers when there is a
// module, the editor's input groups, its model combo and the controller of the active eye.
// The user mode is the model's, kept while the record is open.
class TFrameRecordServices : public IClientServices {
 public:
  // The model combo is handed in as a bare pointer that serves as an identity, so the form has to
  // be built before this object.
  TFrameRecordServices(TFrameRecord& F, const QObject* ModelCombo) : FF(F), FModelCombo(ModelCombo) {}
  TAdvisorType AdvisorType() override { return FF.Model().AdvisorType(); }
  bool IsOstrevane() override { return FF.Model().IsMaker(); }
  nlohmann::ordered_json TableStructure(const std::string& TableName) override {
    // Without a server module the answer is an empty object, so the editor can still show eyes
    // held in memory.
    return ClientModuleVusk ? TClientModuleServices(*ClientModuleVusk).TableStructure(TableName)
                            : nlohmann::ordered_json::object();
  }
  nlohmann::ordered_json UserData(std::int32_t UserId) override {
    return ClientModuleVusk ? ClientModuleVusk->UserData(UserId) : nlohmann::ordered_json::object();
  }
  TAdvisorPreferences AdvisorPreferences() override { return ::AdvisorPreferences; }
  std::vector<TModel> PartnerModels() override {
    return ClientModuleVusk ? TClientModuleServices(*ClientModuleVusk).PartnerModels() : std::vector<TModel>{};
  }
  bool IsFromKera(TControlRef Control) override {
    // The reference is cast back to a QObject without a check, so it has to be one of the widgets,
    // as the one given out by ComboBoxModels is.
    return FF.OriginOf(static_cast<const QObject*>(Control)) == TChangeOrigin::Keratometry;
  }
  TControlRef ComboBoxModels() override { return FModelCombo; }
  IEyeRecordServices* EyeRecord(TEyeSide EyeSide) override {
    // The lens frames exist for the active eye alone; for the other eye the answer is null, and a
    // caller has to expect that.
    return EyeSide == FF.ActiveSide() ? FF.EyeRecord() : nullptr;
  }

 private:
  TFrameRecord& FF;
  const QObject* FModelCombo;
};

// The steps of the change flow over the editor's widgets.
class TFrameRecord::TChangeSteps : public IRecordChangeSteps {
 public:
  // Made anew for one run of the flow. The order of the steps belongs to TRecordChangeFlow::Run;
  // each method here carries out one of them with the sender and origin of that change.
  TChangeSteps(TFrameRecord& F, QObject* Sender, TChangeOrigin Origin) : FF(F), FSender(Sender), FOrigin(Origin) {}
  void EditorsToEye() override { FF.EditorsToEye(); }
  void UpdateAdjustKeratometry() override { FF.GetEyeEnabled()->UpdateAdjustKeratometry(true); }
  bool LensTypeSelected() override { return FF.SelectedLensType() != -1; }
  void FillModels() override {
    // Refilled at every change, mostly with the same models: the combo is rebuilt only when they differ.
    TComboRefillSink models(FF.FUi->ComboBoxModels);
    TLabelSink warning(FF.FUi->LabelWarningModel);
    FF.GetEyeEnabled()->FillComboboxModel(static_cast<std::uint8_t>(FF.SelectedLensType()), models, true, warning);
    models.Commit();
  }
  bool ModelSelected() override { return FF.FUi->ComboBoxModels->currentIndex() >= 0; }
  void SelectDefaultModel() override { FF.SelectDefaultModel(FOrigin); }
  void FramesToEye() override { FF.FramesToEye(); }
  void CopyDVOToOtherEye() override {
    // The vertex distance is common to both eyes. The narrow column is not redrawn by a change, so
    // its one label that can go out of date here is written at once.
    FF.GetEyeDisabled()->RefraDVO = FF.GetEyeEnabled()->RefraDVO;
    FF.FUi->LabelRefracDVO->setText(NarrowText("RecordDVO", FF.GetEyeEnabled()->RefraDVO, 2));
  }
  void RefreshLensParameters() override { FF.RefreshLensParameters(FSender, FOrigin); }
  void EyeToFrames() override { FF.EyeToFrames(*FF.GetEyeEnabled(), false); }
  void RaiseErrorsAndRenderFluo() override { FF.RaiseErrorsAndRenderFluo(FSender); }

 private:
  TFrameRecord& FF;
  QObject* FSender;
  TChangeOrigin FOrigin;
};

// --- TExpander

TExpander::TExpander(QWidget* Parent) : QWidget(Parent) {}

// To be called once the form has named and filled the widget, as header and body are found by name
// among the direct children: "ExpanderKera" needs "ExpanderKeraHeader" and "ExpanderKeraBody". A
// missing one throws at once, so that the other methods can use both pointers untested.
void TExpander::Attach() {
  FHeader = findChild<QToolButton*>(objectName() + "Header", Qt::FindDirectChildrenOnly);
  FBody = findChild<QWidget*>(objectName() + "Body", Qt::FindDirectChildrenOnly);
  if (!FHeader || !FBody) throw std::logic_error("TExpander: no header or body in " + objectName().toStdString());
  FHeader->setCheckable(true);
  FHeader->setChecked(true);
  FHeader->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  FHeader->setArrowType(Qt::DownArrow);
  FHeader->setFixedHeight(20);
  FHeader->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  FHeader->setCursor(Qt::PointingHandCursor);
  FHeader->setStyleSheet("QToolButton { border: none; font-weight: bold; text-align: left; background: #dfe6ee; }");
  connect(FHeader, &QToolButton::toggled, this, [this](bool On) { SetIsExpanded(On); });
}

// isHidden tells whether the body itself was hidden. isVisible would also be false while a parent
// is not on screen yet, and an open group would then read as closed.
bool TExpander::IsExpanded() const { return !FBody->isHidden(); }

void TExpander::SetIsExpanded(bool Value) {
  // The header's toggled signal leads back here, so it is silenced while the check state is set
  // from code.
  const QSignalBlocker blocker(FHeader);
  FHeader->setChecked(Value);
  FHeader->setArrowType(Value ? Qt::DownArrow : Qt::RightArrow);
  FBody->setVisible(Value);
}

// --- TFrameRecord: construction

// The frames and the fitting dialogs work on the eye shown as active.
class TFrameRecord::TEditorEyes : public IEyeSource {
 public:
  // Both eyes are looked up at each call, so frames and dialogs that keep this source follow a
  // change of the active side without being told.
  explicit TEditorEyes(TFrameRecord& Editor) : FEditor(Editor) {}
  TEyeData* ActiveEye() const override { return FEditor.FModel.Record().ActiveEye(); }
  TEyeData* OtherEye() const override { return FEditor.FModel.Record().OtherEye(); }

 private:
  TFrameRecord& FEditor;
};

TFrameRecord::TFrameRecord(IRecordParts& Parts, QWidget* AOwner)
    : QWidget(AOwner), FUi(std::make_unique<Ui::FrameRecord>()), FRecordParts(Parts) {
  // The age of the wearer is judged against this clock, which can be replaced to fix the day.
  Clock = [] { return Now(); };
  FEyes = std::make_unique<TEditorEyes>(*this);
  BuildForm();
  const Ui::FrameRecord& ui = *FUi;
  // The form has to exist by now, since the services keep the address of its model combo. The
  // scope on the next line makes them the ones that ClientServices() answers with, and it is ended
  // in the destructor before they are destroyed.
  FServices = std::make_unique<TFrameRecordServices>(*this, ui.ComboBoxModels);
  FServicesScope = std::make_unique<TClientServicesScope>(*FServices);
  // Load and store ask for the module at each call and do nothing without one. The record id comes
  // from the active eye at that moment, so the notes follow a record that only gets its id when
  // first saved.
  FNotes = std::make_unique<TEditorNotes>(
      this, [](std::int32_t Id) { return ClientModuleVusk ? ClientModuleVusk->GetRecordNotes(Id) : std::string(); },
      [](std::int32_t Id, const std::string& Text) {
        if (ClientModuleVusk) ClientModuleVusk->UpdateRecordNotes(Id, Text);
      },
      [this] { return GetEyeEnabled()->RecordId; });

  // The state of Create.
  ui.ButtonMaterialsHelp->setVisible(std::filesystem::exists(MaterialsHelpFile()));
  ui.ButtonClearProblems->hide();
  ui.ImageWarningCmd->hide();
  ui.LabelInfo->hide();
  ui.LabelAstInt->clear();
  {
    TComboSink vl(ui.ComboScaleVL), vp(ui.ComboScaleVP);
    TClientAdvisorPreferences::FillComboVisualAcuityScale(vl, vasVL);
    TClientAdvisorPreferences::FillComboVisualAcuityScale(vp, vasVP);
  }
  FMarquee = std::make_unique<TInfoMarquee>(ui.LabelInfoMarquee, FloatAnimInfoMarquee, ui.LayoutMarquee,
                                            ui.ButtonClearProblems);
  ResizeMarquee();
  {
    const QSignalBlocker b(ui.ComboBoxEylidTone);
    // The index of an item is the stored value, 0 to 2, as EditorsToEye saves currentIndex and
    // DisplayEye selects by it. Changing the order of these captions would change the meaning of
    // stored records.
    ui.ComboBoxEylidTone->addItems({QString(), QString(), QString()});
    SetItemCaptions(ui.ComboBoxEylidTone, {"EyelidToneHigh", "EyelidToneNormal", "EyelidToneLow"});
    ui.ComboBoxEylidTone->setCurrentIndex(-1);
  }
  connect(ui.ComboBoxSwitchEdit, &QComboBox::currentIndexChanged, this, [this] { ComboBoxSwitchEditChange(); });
  FTracks = std::make_unique<TRecordTracks>(*this, TRecordTrackControls{.WideTabs = ui.TabControlEnabledEye,
                                                                        .NarrowTabs = ui.TabControlDisabledEye,
                                                                        .ButtonDeleteSuivi = ui.ButtonDeleteSuivi,
                                                                        .ButtonImportTopo = ui.ButtonImportTopo,
                                                                        .ButtonDeleteTopo = ui.ButtonDeleteTopo,
                                                                        .ImageEnabled = ui.ImageEnabled,
                                                                        .ImageDisabled = ui.ImageDisabled,
                                                                        .NbKeraAxe = ui.NbKeraAxe,
                                                                        .NbKeraKf = ui.NbKeraKf,
                                                                        .NbKeraKs = ui.NbKeraKs,
                                                                        .NbKeraEf = ui.NbKeraEf,
                                                                        .NbKeraEs = ui.NbKeraEs,
                                                                        .ComboTopographs = ui.ComboTopographs,
                                                                        .ComboScaleVL = ui.ComboScaleVL,
                                                                        .ComboScaleVP = ui.ComboScaleVP});
}

TFrameRecord::~TFrameRecord() {
  // Released by hand, in this order, because these objects refer to the editor, its widgets or the
  // client services. The service scope goes last, so that the others can still ask for services
  // while they end. The widgets are children of this one and outlive this body.
  FTracks.reset();
  FNotes.reset();
  FEyeRecord.reset();
  FMarquee.reset();
  FServicesScope.reset();
}

void TFrameRecord::BuildForm() {
  FUi->setupUi(this);
  ApplyCaptionKeys(this);
  const Ui::FrameRecord& ui = *FUi;
  LayoutEnabled = ui.LayoutEnabled;
  LayoutDisabled = ui.LayoutDisabled;
  ButtonSave = ui.ButtonSave;

  for (TExpander* x :
       {ui.ExpanderRefra, ui.ExpanderKera, ui.ExpanderBio, ui.ExpanderOldLens, ui.ExpanderVisualAcuities})
    x->Attach();
  // The measurements' scroll area measured its page as the form gave it, before the texts: the sizes its groups
  // kept of their bodies are dropped, as the window measures the page again with its texts.
  for (QWidget* w : ui.Measures->findChildren<QWidget*>()) w->updateGeometry();
  // The bounds the record's completeness is judged by are the model's: the form gives the others.
  SetBounds(ui.NbRefraSPH, L::SphereBounds);
  for (TEditNumeric* e : {ui.NbRefraAXE, ui.NbKeraAxe, ui.NbOldROAXE}) SetBounds(e, L::AxisBounds);
  // Millimetre limits are only the starting state; DisplayKeratometry sets them again for the unit
  // in use.
  for (TEditNumeric* e : {ui.NbKeraKf, ui.NbKeraKs}) SetBounds(e, L::KeraBounds(true));
  for (TEditNumeric* e : {ui.NbKeraEf, ui.NbKeraEs}) SetBounds(e, L::EccentricityBounds);
  // Found by type, so a numeric editor added to this area is connected by itself. It still needs a
  // line in the origins table below, or its changes count as changes of the lens.
  for (TEditNumeric* e : ui.Measures->findChildren<TEditNumeric*>()) {
    connect(e, &TEditNumeric::Change, this, [this, e] { OnEyeValueChange(e); });
    // Typed, not stepped: the refraction entry reads a typed sphere or axis in the notation being typed.
    connect(e, &QLineEdit::textEdited, this, [this, e] { FTypedInto = e; });
  }
  // Where a change of each control comes from, told to the change flow.
  const std::pair<std::vector<QWidget*>, TChangeOrigin> origins[] = {
      {{ui.NbRefraSPH, ui.NbRefraCYL, ui.NbRefraAXE, ui.NbRefraADD, ui.ChkRefraDom}, TChangeOrigin::Refraction},
      {{ui.NbRefraDVO}, TChangeOrigin::VertexDistance},
      {{ui.ComboTopographs, ui.NbKeraKf, ui.NbKeraAxe, ui.NbKeraKs, ui.NbKeraEf, ui.NbKeraEs, ui.NbBioCor,
        ui.NbBioDHIV},
       TChangeOrigin::Keratometry},
      {{ui.NbBioOuv, ui.NbBioPup, ui.NbBioH, ui.NbBioSup, ui.NbBioInf, ui.ComboBoxEylidTone}, TChangeOrigin::Biometry},
      {{ui.EdtOldNameLens, ui.NbOldRO, ui.NbOldRpo, ui.NbOldROOmega, ui.NbOldROSPH, ui.NbOldROCYL, ui.NbOldROAXE,
        ui.NbOldROADD, ui.ButtonChangePrev},
       TChangeOrigin::PreviousLens},
      {{ui.ComboBoxTypes}, TChangeOrigin::LensFamily},
      {{ui.ComboBoxModels}, TChangeOrigin::Model},
      {{ui.ChkTopoFluo}, TChangeOrigin::PictureOption},
  };
  // The origin decides which steps of the flow run and whether lens values are reset, so a control
  // placed in the wrong group refreshes too much or too little.
  for (const auto& [controls, origin] : origins)
    for (QWidget* c : controls) TakesChanges(c, origin);

  connect(ui.ChkRefraDom, &QCheckBox::toggled, this, [this] { OnEyeValueChange(FUi->ChkRefraDom); });
  connect(ui.ComboTopographs, &QComboBox::currentIndexChanged, this,
          [this] { OnEyeValueChange(FUi->ComboTopographs); });
  connect(ui.ComboBoxEylidTone, &QComboBox::currentIndexChanged, this,
          [this] { OnEyeValueChange(FUi->ComboBoxEylidTone); });
  // The name counts as one change when the field is left or Enter is pressed, not at each letter.
  connect(ui.EdtOldNameLens, &QLineEdit::editingFinished, this, [this] { OnEyeValueChange(FUi->EdtOldNameLens); });
  ui.NbOldROADD->installEventFilter(this);
  ui.EdtOldNameLens->installEventFilter(this);

  connect(ui.ComboScaleVL, &QComboBox::currentIndexChanged, this,
          [this] { ScaleChange(FUi->ComboScaleVL, FUi->ComboScaleMonoVL, FUi->ComboScaleBinoVL, vasVL); });
  connect(ui.ComboScaleVP, &QComboBox::currentIndexChanged, this,
          [this] { ScaleChange(FUi->ComboScaleVP, FUi->ComboScaleMonoVP, FUi->ComboScaleBinoVP, vasVP); });
  // Acuities go straight to the eye without the change flow, since no lens value is recomputed
  // from them here.
  connect(ui.ComboScaleMonoVL, &QComboBox::currentIndexChanged, this,
          [this] { GetEyeEnabled()->RefraVisualAcuityMonoVL = ItemTagFloat(FUi->ComboScaleMonoVL); });
  connect(ui.ComboScaleMonoVP, &QComboBox::currentIndexChanged, this,
          [this] { GetEyeEnabled()->RefraVisualAcuityMonoVP = ItemTagFloat(FUi->ComboScaleMonoVP); });
  connect(ui.ComboScaleBinoVL, &QComboBox::currentIndexChanged, this, [this] {
    // A binocular acuity is measured with both eyes open, so the same value is written to both.
    GetEyeEnabled()->RefraVisualAcuityBinoVL = GetEyeDisabled()->RefraVisualAcuityBinoVL =
        ItemTagFloat(FUi->ComboScaleBinoVL);
  });
  connect(ui.ComboScaleBinoVP, &QComboBox::currentIndexChanged, this, [this] {
    GetEyeEnabled()->RefraVisualAcuityBinoVP = GetEyeDisabled()->RefraVisualAcuityBinoVP =
        ItemTagFloat(FUi->ComboScaleBinoVP);
  });

  connect(ui.ButtonChangePrev, &QPushButton::clicked, this, [this] {
    // The previous lens' optional parameters ("old_" keys); the dialog belongs to the open record.
    if (FEyeRecord) FEyeRecord->Dialogs().ShowPreviousLensParameters(!IsTrackReadOnly());
    SetTextIfChanged(FUi->LabelPreviousLens, QString::fromStdString(GetEyeEnabled()->StrResult(rView, true)));
    // The dialog changes values of the eye that no editor shows, so the flow is started by hand.
    // On a read-only track LensValueChanged returns at once.
    LensValueChanged(FUi->ButtonChangePrev, TChangeOrigin::PreviousLens);
  });

  ui.EditTrigram->setValidator(new QRegularExpressionValidator(QRegularExpression("[A-Za-z]{0,3}"), ui.EditTrigram));
  connect(ui.ComboBoxTypes, &QComboBox::currentIndexChanged, this, [this] { ComboBoxTypesChange(FUi->ComboBoxTypes); });
  connect(ui.ComboBoxModels, &QComboBox::currentIndexChanged, this, [this] {
    // Clearing the list also sends this signal, with index -1; that is not the choice of a model
    // and must not overwrite the model of the eye.
    if (FUi->ComboBoxModels->currentIndex() >= 0) ComboBoxModelsChange(FUi->ComboBoxModels);
  });
  connect(ui.ComboBoxMat, &QComboBox::currentIndexChanged, this, [this] { ComboBoxMatChange(); });
  connect(ui.ComboBoxMaterialColor, &QComboBox::currentIndexChanged, this, [this] { ComboBoxMaterialColorChange(); });
  connect(ui.EditTrigram, &QLineEdit::textEdited, this, [this](const QString& Text) {
    // Typed lower-case letters become upper case.
    if (Text != Text.toUpper()) {
      // setText moves the cursor to the end, so its place is kept and restored; a letter typed in
      // the middle would otherwise throw the cursor off. setText does not send textEdited, so this
      // handler is not entered again.
      const int at = FUi->EditTrigram->cursorPosition();
      FUi->EditTrigram->setText(Text.toUpper());
      FUi->EditTrigram->setCursorPosition(at);
    }
    EditTrigramChange();
  });
  connect(ui.ButtonMaterialsHelp, &QPushButton::clicked, this, [] {
    try {
      TFileLauncher::Open(MaterialsHelpFile().string());
    } catch (const std::exception& e) {
      ShowError("", &e);
    }
  });

  connect(ui.LabelEyeDisabled, &QPushButton::clicked, this, [this] { RectangleDisabledClick(); });
  ui.GridDis->setColumnWidth(0, 150);

  FloatAnimInfoMarquee = new QVariantAnimation(this);
  FloatAnimInfoMarquee->setObjectName("FloatAnimInfoMarquee");
  // Nothing is placed on the keratometry's bio panel, the debug button waits for the debug mode and the
  // follow-up's delete button for the follow-up rules of the tracks.
  ui.PanelBio->hide();
  ui.ButtonDebug->hide();
  ui.ButtonDeleteSuivi->hide();
  connect(ui.ButtonWriteNotes, &QPushButton::clicked, this, [this] { ButtonWriteNotesClick(); });
  connect(ui.ButtonPrintCmd, &QPushButton::clicked, this, [this] { ButtonPrintCmdClick(); });
  connect(ui.ChkTopoFluo, &QCheckBox::toggled, this, [this] { OnEyeValueChange(FUi->ChkTopoFluo); });

  TimerInfo = new QTimer(this);
  TimerInfo->setInterval(3000);
  connect(TimerInfo, &QTimer::timeout, this, [this] {
    // The timer repeats by nature and is stopped at its first tick, which makes it a single delay
    // of three seconds after DisplayInfo.
    TimerInfo->stop();
    FUi->LabelInfo->clear();
    FUi->LabelInfo->hide();
  });
  TimerResize = new QTimer(this);
  TimerResize->setInterval(2000);
  TimerResize->setSingleShot(true);
  connect(TimerResize, &QTimer::timeout, this, [this] { ResizeMarquee(); });
  // The band's width changes with the frame and with the buttons beside it: the text's entry follows at once.
  ui.LayoutMarquee->installEventFilter(this);

  // Left active at construction: the narrow column first.
  SetCaption(ui.LabelEyeEnabled, "LeftEye");
  SetCaption(ui.LabelEyeDisabled, "RightEye");
  ResetTabs();
  // The narrow column's texts are made of a caption and a value: written again in the new language.
  OnLanguageChange(this, [this] {
    DisplayNarrowColumn();
    const TEyeData& other = *GetEyeDisabled();
    FUi->LabelKeraKf->setText(KeraNarrowText("RecordKf", other.KeraKf, IsMeasureUnitMm));
    FUi->LabelKeraKs->setText(KeraNarrowText("RecordKs", other.KeraKs, IsMeasureUnitMm));
    for (TClickablePicture* picture : {FUi->ImageEnabled, FUi->ImageDisabled})
      if (picture->pixmap().isNull()) ShowNoTopography(picture);
    for (QTabBar* tabs : {FUi->TabControlEnabledEye, FUi->TabControlDisabledEye}) {
      if (tabs->count() < 2) continue;
      // The tabs are the first fitting, the follow-ups and "+", so the last position is the count
      // less two: four tabs give position 2 and the texts of the first lens, two follow-ups and
      // "+".
      const auto texts = TRecordTracksLogic::TabTexts(tabs->count() - 2, tabs == FUi->TabControlDisabledEye);
      for (int i = 0; i < tabs->count() && i < static_cast<int>(texts.size()); ++i)
        tabs->setTabText(i, QString::fromStdString(texts[i]));
    }
  });
}

void TFrameRecord::ResetTabs() {
  FModel.TrackAccess().SetLastPosition(0);
  for (QTabBar* tabs : {FUi->TabControlEnabledEye, FUi->TabControlDisabledEye}) {
    // Removing the current tab makes the bar announce another one, which the tracks would take for
    // a tab chosen by the practitioner and answer by changing the track.
    const QSignalBlocker b(tabs);
    while (tabs->count() > 0) tabs->removeTab(0);
    for (const std::string& text : TRecordTracksLogic::TabTexts(0, tabs == FUi->TabControlDisabledEye))
      tabs->addTab(QString::fromStdString(text));
  }
}

// --- Side and eyes

void TFrameRecord::SetActiveSide(TEyeSide Value) {
  // The same two column widgets serve both eyes: the wide one always holds the active eye. A
  // change of side exchanges their places in the grid and their titles; the values inside are
  // still those of the former eye until DisplayEye runs.
  if (Value == FModel.ActiveSide()) return;
  const Ui::FrameRecord& ui = *FUi;
  QGridLayout* grid = ui.GridColumns;
  grid->removeWidget(LayoutEnabled);
  grid->removeWidget(LayoutDisabled);
  // A grid keeps the stretch and minimum width of a column when its widget leaves, so both columns
  // are reset; otherwise the narrow one would go on stretching after the exchange.
  grid->setColumnStretch(0, 0);
  grid->setColumnStretch(1, 0);
  grid->setColumnMinimumWidth(0, 0);
  grid->setColumnMinimumWidth(1, 0);
  if (Value == esLeft) {
    grid->addWidget(LayoutDisabled, 0, 0);
    grid->addWidget(LayoutEnabled, 0, 1);
    // The narrow column gets at least 300 pixels and no stretch, so the remaining width goes to
    // the active eye.
    grid->setColumnMinimumWidth(0, 300);
    grid->setColumnStretch(1, 1);
    LayoutEnabled->setContentsMargins(0, 0, 5, 0);
    SetCaption(ui.LabelEyeEnabled, "LeftEye");
    SetCaption(ui.LabelEyeDisabled, "RightEye");
  } else {
    grid->addWidget(LayoutEnabled, 0, 0);
    grid->addWidget(LayoutDisabled, 0, 1);
    grid->setColumnMinimumWidth(1, 300);
    grid->setColumnStretch(0, 1);
    LayoutEnabled->setContentsMargins(5, 0, 0, 0);
    SetCaption(ui.LabelEyeEnabled, "RightEye");
    SetCaption(ui.LabelEyeDisabled, "LeftEye");
  }
  FModel.SetActiveSide(Value);
}

TEyeData* TFrameRecord::GetEyeEnabled() const {
  TEyeData* eye = FModel.Record().ActiveEye();
  // Throwing here lets callers use the result without a test. It also means that none of them may
  // run before the model has its two eyes.
  if (!LayoutEnabled || !eye) throw std::logic_error(TranslateConstant("ErrorNoActiveEye"));
  return eye;
}

TEyeData* TFrameRecord::GetEyeDisabled() const {
  TEyeData* eye = FModel.Record().OtherEye();
  if (!LayoutDisabled || !eye) throw std::logic_error(TranslateConstant("ErrorNoActiveEye"));
  return eye;
}

TChangeOrigin TFrameRecord::OriginOf(const QObject* Sender) const {
  // Three cases: no sender gives None, a control marked by TakesChanges gives its own origin, and
  // anything else, such as a widget inside a lens frame, gives Lens.
  if (!Sender) return TChangeOrigin::None;
  const QVariant origin = Sender->property(ChangeOriginProperty);
  return origin.isValid() ? static_cast<TChangeOrigin>(origin.toInt()) : TChangeOrigin::Lens;
}

bool TFrameRecord::IsOstrevane() { return ClientServices().IsOstrevane(); }

int TFrameRecord::SelectedLensType() const { return ItemTag(FUi->ComboBoxTypes, -1); }

// No selection and a negative tag both end as 0, so the cast never sees a negative number; whoever
// needs to know whether a model is chosen has to look at the index of the combo.
TModel TFrameRecord::SelectedModel() const { return static_cast<TModel>(std::max(0, ItemTag(FUi->ComboBoxModels, 0))); }

bool TFrameRecord::IsChildWearer() { return FModel.IsChildWearer(Clock()); }

// --- Opening

struct TFrameRecord::TOpening {
  // From the server: the record RecId (0: a new record of the wearer, by the practitioner).
  bool FromServer = false;
  std::int32_t WearerId = 0, RecId = 0, UserId = 0;
  // From memory: the eyes to show, alone, without their record's follow-up tabs.
  std::unique_ptr<TEyeData> Left, Right;
};

void TFrameRecord::Init(std::int32_t WearerId, std::int32_t RecId, std::int32_t UserId, int /*Side*/) {
  // The side asked for is not used: Open starts with the right eye.
  TOpening opening;
  opening.FromServer = true;
  opening.WearerId = WearerId;
  opening.RecId = RecId;
  opening.UserId = UserId;
  Open(std::move(opening));
}

void TFrameRecord::ShowEyes(std::unique_ptr<TEyeData> Left, std::unique_ptr<TEyeData> Right) {
  TOpening opening;
  opening.Left = std::move(Left);
  opening.Right = std::move(Right);
  Open(std::move(opening));
}

void TFrameRecord::Open(TOpening Opening) {
  // The steps depend on one another. The lists are emptied and filled first, then the model takes
  // its new eyes, then the record is read or created, and only then can the lens frames be made,
  // as they need its id. DisplayEye comes near the end, when unit, tabs and scales are set.
  const Ui::FrameRecord& ui = *FUi;
  // Nothing the opening writes into the editors is a change of the practitioner; DisplayEye takes changes once
  // the opening is done.
  const auto opening = FModel.Hold(TEditorHold::Changes);
  {
    std::vector<std::unique_ptr<TTabOrderSink>> sinks;
    std::vector<ITabOrderSink*> order;
    // The order list holds bare pointers into sinks, so the two are cleared together and sinks
    // must live until SetTabOrders has returned.
    const auto group = [&](std::initializer_list<QWidget*> Controls) {
      sinks.clear();
      order.clear();
      for (QWidget* c : Controls) {
        sinks.push_back(std::make_unique<TTabOrderSink>(c));
        order.push_back(sinks.back().get());
      }
      SetTabOrders(order);
      // Qt places the second widget directly after the first, so the pairs are linked from front
      // to back; another order of calls would break the chain.
      for (std::size_t i = 1; i < order.size(); ++i) setTabOrder(*(Controls.begin() + i - 1), *(Controls.begin() + i));
    };
    group({ui.NbRefraSPH, ui.NbRefraCYL, ui.NbRefraAXE, ui.NbRefraADD, ui.ChkRefraDom, ui.NbRefraDVO});
    group({ui.ComboBoxSwitchEdit, ui.ComboTopographs, ui.NbKeraKf, ui.NbKeraAxe, ui.NbKeraKs, ui.NbKeraEf, ui.NbKeraEs,
           ui.NbBioCor, ui.NbBioDHIV});
    group({ui.NbBioOuv, ui.NbBioPup, ui.NbBioH, ui.NbBioSup, ui.NbBioInf, ui.ComboBoxEylidTone});
    group({ui.EdtOldNameLens, ui.NbOldRO, ui.NbOldRpo, ui.NbOldROOmega, ui.NbOldROSPH, ui.NbOldROCYL, ui.NbOldROAXE,
           ui.NbOldROADD});
  }
  ui.ExpanderRefra->SetIsExpanded(true);
  ui.ExpanderKera->SetIsExpanded(true);
  ui.ExpanderBio->SetIsExpanded(false);
  ui.ExpanderVisualAcuities->SetIsExpanded(false);
  ui.ExpanderOldLens->SetIsExpanded(false);
  const bool maker = IsOstrevane();
  ui.EditTrigram->setVisible(maker);
  {
    const QSignalBlocker b(ui.ComboTopographs);
    ui.ComboTopographs->clear();
    std::vector<TItemCombo> items;
    FillComboTopographList(items, false);
    std::vector<std::string> keys;
    for (const auto& item : items) {
      // Items are added without text and named afterwards from their keys, so both lists have to
      // stay in the same order.
      ui.ComboTopographs->addItem(QString());
      ui.ComboTopographs->setItemData(ui.ComboTopographs->count() - 1, item.Value, WidgetTags::TagRole);
      keys.push_back(TopographTextKey(item.Value));
    }
    SetItemCaptions(ui.ComboTopographs, keys);
    ui.ComboTopographs->setCurrentIndex(-1);
  }
  ui.LabelWarningModel->hide();
  ui.LabelBioCor->hide();
  ui.NbBioCor->hide();
  ui.ButtonDebug->hide();
  ui.ComboBoxModels->setEnabled(true);

  for (QComboBox* c : {ui.ComboBoxTypes, ui.ComboBoxModels, ui.ComboBoxMat, ui.ComboBoxMaterialColor}) {
    // At this point the model still holds the eyes shown before, if there were any. Unblocked,
    // clearing the lists would run the handlers and write empty choices into them.
    const QSignalBlocker b(c);
    c->clear();
  }
  FillLensFamilies(OrthoKOffered(maker, AdvisorPreferences.Topograph));
  {
    const QSignalBlocker b(ui.ComboBoxTypes);
    ui.ComboBoxTypes->setCurrentIndex(-1);
  }
  // No family is shown yet; this is the index ComboBoxTypesChange returns to when it refuses a
  // choice.
  FPrevTypeIndex = -1;

  ClearTopographyPictures();
  SetActiveSide(esRight);

  if (Opening.FromServer) {
    // Server eyes start empty and know only their side; LoadRecord or the creation of the record
    // fills them.
    auto left = std::make_unique<TEyeData>(true);
    auto right = std::make_unique<TEyeData>(true);
    left->EyeSide = esLeft;
    right->EyeSide = esRight;
    FModel.Open(std::move(left), std::move(right), ReadOnlyRecord);
  } else {
    FModel.Open(std::move(Opening.Left), std::move(Opening.Right), ReadOnlyRecord);
  }

  {
    const QSignalBlocker b(ui.TabControlEnabledEye);
    ui.ChkTopoFluo->setChecked(false);
    ResetTabs();
  }
  ui.ChkTopoFluo->setVisible(maker && ClientModuleVusk && ClientModuleVusk->IsAdvancedMode);

  TEyeData& right = *FModel.Record().RightEyeData;
  TEyeData& left = *FModel.Record().LeftEyeData;
  // Shared by the three ways of opening. It selects the tab PrevTab in both columns, so PrevTab
  // has to be set before it is called.
  const auto showScales = [&] {
    {
      const QSignalBlocker b1(ui.ComboScaleVL), b2(ui.ComboScaleVP);
      SelectByTag(ui.ComboScaleVL, right.RefraScaleVL);
      SelectByTag(ui.ComboScaleVP, right.RefraScaleVP);
    }
    ShowAcuities();
    for (QTabBar* tabs : {ui.TabControlEnabledEye, ui.TabControlDisabledEye}) {
      const QSignalBlocker b(tabs);
      tabs->setCurrentIndex(PrevTab);
    }
  };
  if (!Opening.FromServer) {
    PrevTab = 0;
    showScales();
  } else if (Opening.RecId != 0) {
    LoadRecord(left, right, Opening.RecId, -1);
    if (right.RefraScaleVL == -1) {
      right.RefraScaleVL = static_cast<int>(AdvisorPreferences.VisualAcuityScaleVL);
      right.RefraScaleVP = static_cast<int>(AdvisorPreferences.VisualAcuityScaleVP);
    }
    FTracks->ShowFollowUpTabs(right.Position);
    // The last tab is "+", so the last track is at the count less two: four tabs open at index 2,
    // the second follow-up, and the bare two tabs of a new record open at 0.
    PrevTab = ui.TabControlEnabledEye->count() > 2 ? ui.TabControlEnabledEye->count() - 2 : 0;
    FTracks->LoadOpeningTopographies();
    showScales();
  } else {
    {
      const QSignalBlocker b(ui.ComboTopographs);
      SelectByTag(ui.ComboTopographs, AdvisorPreferences.Topograph);
    }
    // A new record starts from the practitioner's preferences in both eyes, since nothing has been
    // stored that could be shown instead.
    left.KeraTopograph = right.KeraTopograph = AdvisorPreferences.Topograph;
    left.RefraScaleVL = right.RefraScaleVL = static_cast<int>(AdvisorPreferences.VisualAcuityScaleVL);
    left.RefraScaleVP = right.RefraScaleVP = static_cast<int>(AdvisorPreferences.VisualAcuityScaleVP);
    PrevTab = 0;
    showScales();
    for (TEyeData* e : {&left, &right}) {
      e->WearerId = Opening.WearerId;
      e->UserId = Opening.UserId;
      // The id 0 marks a record still to be created, and SaveRecord then skips the comparison with
      // the server.
      e->RecordId = 0;
    }
    // A record that cannot be created is no record to edit: the failure goes to the caller, which shows it
    // and closes the editor.
    SaveRecord(false);
    // Read back at once, so the eyes hold what the server made of the new record, under the id its
    // answer gave.
    LoadRecord(left, right, right.RecordId, -1);
  }
  const bool firstTrack = GetEyeEnabled()->Position == 0;
  ui.ButtonImportTopo->setEnabled(firstTrack);
  ui.ButtonDeleteTopo->setEnabled(firstTrack);

  // The old frames are destroyed before new ones are built in the same container; a plain
  // assignment would build the new ones while the old still exist.
  FEyeRecord.reset();
  MakeEyeRecord();

  {
    const QSignalBlocker b(ui.ComboBoxSwitchEdit);
    ui.ComboBoxSwitchEdit->clear();
    ui.ComboBoxSwitchEdit->addItems({QString(), QString()});
    SetItemCaptions(ui.ComboBoxSwitchEdit, {"MeasureUnitMM", "MeasureUnitDI"});
    ui.ComboBoxSwitchEdit->setCurrentIndex(-1);
  }
  // The setting counts from 1 and the list from 0: 1 selects millimetres at index 0, 2 selects
  // dioptres at index 1, and 0 falls back to millimetres. A number beyond the list selects
  // nothing, and the unit in use then stays.
  const int unit = static_cast<int>(Settings().MeasureUnit()) - 1;
  ui.ComboBoxSwitchEdit->setCurrentIndex(unit < 0 ? 0 : unit);
  if (ui.ComboBoxSwitchEdit->currentIndex() == (unit < 0 ? 0 : unit)) ComboBoxSwitchEditChange();

  // Needs the frames from MakeEyeRecord and the unit chosen above, as it fills the frames and
  // converts the radii.
  DisplayEye();
  FTracks->UpdateDeleteFollowUpButton(true, false);
  ui.ButtonImportTopo->show();
  if (FModel.TrackAccess().RecordReadOnly())
    DisplayInfo(2, QString::fromStdString(TranslateConstant("RecordReadOnlyInfo")));
}

void TFrameRecord::FillLensFamilies(bool OrthoK) {
  const Ui::FrameRecord& ui = *FUi;
  const QSignalBlocker b(ui.ComboBoxTypes);
  ui.ComboBoxTypes->clear();
  std::vector<std::string> keys;
  for (const TLensFamilyItem& item : OfferedLensFamilies(OrthoK)) {
    ui.ComboBoxTypes->addItem(QString());
    // The tag is the family number that SelectedLensType returns; the position in the list depends
    // on which families are offered, so it must not be used in place of the tag.
    ui.ComboBoxTypes->setItemData(ui.ComboBoxTypes->count() - 1, item.Tag, WidgetTags::TagRole);
    keys.emplace_back(item.Key);
  }
  SetItemCaptions(ui.ComboBoxTypes, keys);
}

void TFrameRecord::MakeEyeRecord() {
  FEyeRecord = std::make_unique<TEyeRecord>(FRecordParts, GetEyeEnabled()->RecordId, FUi->FramesContainer);
  FEyeRecord->OnLensValueChange = [this](QObject* Sender) { LensValueChanged(Sender, TChangeOrigin::Lens); };
  FEyeRecord->OnImportTopography = [this](QObject* Sender) {
    // Tested when the button is clicked and not when it is connected, so the handler may be set
    // after the frames are made.
    if (ImportEyeTopography) ImportEyeTopography(Sender);
  };
  FEyeRecord->OnDeleteTopography = [this](QObject* Sender) {
    if (DeleteEyeTopography) DeleteEyeTopography(Sender);
  };
  FEyeRecord->Dialogs().AskTrackEditable([this] { return !IsTrackReadOnly(); });
  // The frames keep this bare pointer, so FEyes has to outlive them; the destructor body releases
  // FEyeRecord before the members go.
  FEyeRecord->SetEyeSource(FEyes.get());
}

void TFrameRecord::ClearTopographyPictures() {
  // The values go together with the pictures; otherwise a map of the record shown before could
  // still be used as a reference or opened from the new one.
  for (TEyeValues* topography : {&TopoL0, &TopoR0, &TopoS}) topography->Clear();
  ResetPictureClickable(FUi->ImageEnabled);
  ResetPictureClickable(FUi->ImageDisabled);
  ShowNoTopography(FUi->ImageEnabled);
  ShowNoTopography(FUi->ImageDisabled);
}

void TFrameRecord::LoadRecord(TEyeData& LeftEye, TEyeData& RightEye, std::int32_t RecId, std::int32_t Position) {
  if (!ClientModuleVusk) throw std::logic_error(TranslateConstant("ErrorNoServerModule"));
  const auto answer = ClientModuleVusk->GetWearerRecord(RecId, Position);
  JsonToRecord(answer, LeftEye, RightEye);
  // The answer is remembered as it came, so that SaveRecord can tell later whether the server's
  // values have changed since.
  FAsRead.Read(answer);
}

bool TFrameRecord::SaveRecord(bool ReadData) {
  // True means that the caller may go on, also when nothing had to be stored because the record or
  // track is read-only. False means that the practitioner took the values of another station
  // instead; the swap of eyes and the order both stop there. Failures of the server are thrown.
  if (FModel.TrackAccess().RecordReadOnly()) return true;
  // Stored before the test of the track, as the notes belong to the whole record and may change
  // while an older, read-only track is shown.
  FNotes->SaveIfOpen();
  if (IsTrackReadOnly()) return true;
  if (ReadData) {
    // The frames are read first and the editors last, so where both write the same key of the eye,
    // the editor's value stands.
    FramesToEye();
    EditorsToEye();
  }
  if (!ClientModuleVusk) throw std::logic_error(TranslateConstant("ErrorNoServerModule"));
  TEyeData& active = *GetEyeEnabled();
  TEyeData& other = *GetEyeDisabled();
  if (active.RecordId != 0) {
    // Values another station stored since they were read here are not overwritten without the practitioner.
    const auto stored = ClientModuleVusk->GetWearerRecord(active.RecordId, active.Position);
    // The answer is the index of the button, so only 1 means overwriting. Any other answer
    // reloads, which loses what was typed here but nothing that was stored.
    if (FAsRead.ChangedSince(stored, active.Position) &&
        AskChoice(TranslateConstant("RecordChangedElsewhere"),
                  {TranslateConstant("RecordReload"), TranslateConstant("RecordOverwrite")}, 0) != 1) {
      JsonToRecord(stored, *FModel.Record().LeftEyeData, *FModel.Record().RightEyeData);
      // The reloaded values become the new base of comparison; without this, the next save would
      // ask the same question again.
      FAsRead.Read(stored);
      DisplayEye();
      return false;
    }
  }
  // One call stores both eyes: the JSON is built from the active eye with the other one passed in.
  FModel.TakeSaveAnswer(ClientModuleVusk->ServerMethodsVuskClient().SetWearerRecord(active.RecordToJson(other)));
  // Read after the answer has been taken, because a new record had the id 0 until then. The frames
  // get the id too, as they were told the old one when they were made.
  const std::int32_t recordId = active.RecordId;
  if (FEyeRecord) FEyeRecord->RecordId = recordId;
  // What is stored now is what this station wrote: the next save compares with it.
  FAsRead.Read(ClientModuleVusk->GetWearerRecord(recordId, active.Position));
  return true;
}

void TFrameRecord::DirectImport(const std::string& Filename) {
  // Refused before the import starts, since a received file would change the topography of a
  // record that is only shown.
  if (FModel.TrackAccess().RecordReadOnly()) throw std::runtime_error(TranslateConstant("RecordReadOnlyInfo"));
  if (!TopographyImport) throw std::logic_error(TranslateConstant("ErrorNoTopographyImport"));
  TopographyImport(Filename);
}

// --- The change flow

void TFrameRecord::OnEyeValueChange(QObject* Sender) {
  const Ui::FrameRecord& ui = *FUi;
  // Values written by the program under a hold also send Change; they end here and start no flow.
  if (!FModel.ChangesTaken()) return;
  using TField = TRefractionEntry::TField;
  const TField field = Sender == ui.NbRefraSPH   ? TField::Sph
                       : Sender == ui.NbRefraCYL ? TField::Cyl
                       : Sender == ui.NbRefraAXE ? TField::Axe
                                                 : TField::None;
  // True only if the last typing went into this very editor. The mark is used up at once, so that
  // a later step with the arrows is not read as typing.
  const bool byKeys = Sender && Sender == FTypedInto;
  FTypedInto = nullptr;
  const TRefraction shown{ui.NbRefraSPH->Value(), ui.NbRefraCYL->Value(), ui.NbRefraAXE->Value()};
  // The three refraction values are looked at together, because one entry can rewrite the others
  // when the notation of the cylinder changes. Any other sender passes as None, with the same
  // values.
  const TRefraction now = FRefraction.Changed(shown, field, byKeys);
  {
    // SetValue sends Change like typing does; without the hold each corrected value would come
    // back into this method.
    const auto held = FModel.Hold(TEditorHold::Changes);
    const auto show = [](TEditNumeric* E, float Was, float Now) {
      // Two NaN count as equal here. By plain comparison they differ, and an empty editor would be
      // written again at every change, even while it is being typed in.
      if (!(Was == Now || (std::isnan(Was) && std::isnan(Now)))) E->SetValue(Now);
    };
    show(ui.NbRefraSPH, shown.Sph, now.Sph);
    show(ui.NbRefraCYL, shown.Cyl, now.Cyl);
    show(ui.NbRefraAXE, shown.Axe, now.Axe);
  }
  LensValueChanged(Sender, OriginOf(Sender));
  ui.ButtonImportTopo->setVisible(true);
}

void TFrameRecord::LensValueChanged(QObject* Sender, TChangeOrigin Origin) {
  // A dialog of a read-only track closing is no change: nothing is read back or refreshed.
  if (IsTrackReadOnly()) return;
  // The flow withdraws every remark and raises again what still applies: the band changes once, at its end.
  const TInfoMarquee::THold band(FMarquee.get());
  // Lives for the outermost flow: once EyeToFrames has applied a model's settings, nested and
  // later steps of the same flow find them remembered and do not apply them again.
  const TEngagedWhileOuter settings(FSettingsApplied);
  TChangeSteps steps(*this, Sender, Origin);
  TRecordChangeFlow::Run(steps, Origin);
}

void TFrameRecord::RefreshLensParameters(QObject* Sender, TChangeOrigin Origin) {
  // Every remark goes, errors too: the rules raise again what still applies, and a value typed since clears
  // its error.
  if (FMarquee) FMarquee->Clear(true);
  TEyeData& eye = *GetEyeEnabled();
  // Both have to agree: the origin must be one that resets, and no ModelReset hold may be active,
  // as there is while a family is being selected.
  const bool resetValue = FModel.ModelChangeResets() && ResetsLensValues(Origin);
  const std::string name = Sender ? Sender->objectName().toStdString() : std::string();
  // Some changes need no refresh, judged by the name of the control, the cylinder and the model.
  // The name is the object name given in the form, so renaming a control there can change this
  // answer.
  if (L::RefreshStopsEarly(resetValue, name, eye.GetRefraCyl(), eye.Model())) return;
  const TChangeSender sender =
      Sender ? TChangeSender::Control(name, Origin == TChangeOrigin::Keratometry, Origin == TChangeOrigin::Model)
             : TChangeSender::None();
  eye.RefreshParameters(sender, resetValue, IsChildWearer(), FUi->ChkTopoFluo->isChecked());
  const std::string material = eye.GetDataText("material", "");
  // The rules may have changed the material. The combo follows under a blocker, since
  // ComboBoxMatChange would refill the tints and could put the preferred one in place of the
  // chosen one.
  if (material != ItemTagString(FUi->ComboBoxMat)) {
    const QSignalBlocker b(FUi->ComboBoxMat);
    SelectByTagString(FUi->ComboBoxMat, material);
  }
}

void TFrameRecord::ShowAstigmatism() {
  float cyl = NaN;
  // The axis is added only to a cylinder that counts: 0.75 at 90 reads "0.75 / 90°", while 0.00
  // stands alone because it has no direction. A NaN cylinder leaves the label empty.
  std::int32_t axe = -1;
  GetEyeEnabled()->GetInternalAstigmatism(cyl, axe);
  QString text = StationNumber(cyl, 2);
  if (!std::isnan(cyl) && std::fabs(cyl) > 0.001F) text += QString(" / %1°").arg(axe);
  FUi->LabelAstInt->setText(text);
}

void TFrameRecord::RaiseErrorsAndRenderFluo(QObject* /*Sender*/) {
  const Ui::FrameRecord& ui = *FUi;
  TEyeData& eye = *GetEyeEnabled();
  const float flat = eye.GetDataFloat("KeratometryMerFlat", NaN);
  const float steep = eye.GetDataFloat("KeratometryMerSteep", NaN);
  // Compares the meridians the eye holds with the two radii in the editors, brought back to
  // millimetres first, so the result does not depend on the unit shown. Band and labels are
  // optional answers: an absent one leaves what is displayed as it is.
  const TReversedKeratometry reversed =
      ReversedKeratometry(flat, steep, L::KeraFromDisplay(ui.NbKeraKf->Value(), IsMeasureUnitMm),
                          L::KeraFromDisplay(ui.NbKeraKs->Value(), IsMeasureUnitMm));
  if (reversed.Band) ManageMarquee(TIDMessage::ReversedKsFf, *reversed.Band);
  if (reversed.Labels) {
    SetLabelAlarm(ui.LabelKf, *reversed.Labels);
    SetLabelAlarm(ui.LabelKs, *reversed.Labels);
  }
  ShowAstigmatism();
  const int family = SelectedLensType();
  // An EAbort ends only the computation, and the frames are still written with whatever the eye
  // holds then. Other exceptions go on to the caller. KeepSettings is true, so the settings of the
  // frame are not applied again.
  const auto compute = [&] {
    try {
      eye.ComputeFluoOrResults(cmFluoImg, ui.ChkTopoFluo->isChecked());
    } catch (const EAbort&) {
      // What was missing is on the message band already.
    }
    EyeToFrames(eye, true);
  };
  // The state below asks whether the lens is valid, so a computation made here is already counted
  // in it. The call at the end serves the cases that have to know first whether the measurements
  // are complete.
  if (ComputesBeforeState(family, eye.Model())) compute();
  const bool maker = IsOstrevane();
  const bool complete = L::IsKeratometryComplete(eye, family, maker, IsMeasureUnitMm);
  const TRecordEditorState state = RecordEditorState(complete, eye.IsLensValid(), maker, GetEyeEnabled()->Model(),
                                                     GetEyeDisabled()->Model(), FModel.TrackAccess());
  ui.ButtonPrintCmd->setEnabled(state.PrintEnabled);
  // Only the tab of the wide column is enabled or disabled here, as a follow-up is created from
  // there.
  ShowFollowUpTabEnabled(state.FollowUpEnabled);
  ui.ImageWarningCmd->setVisible(state.Warning);
  if (ComputesAfterState(family, eye.Model(), complete)) compute();
}

void TFrameRecord::SetFollowUpActive(bool State) {
  // State is a wish: the result also depends on the user mode, the models of both eyes and the
  // access to the track.
  ShowFollowUpTabEnabled(FollowUpTabEnabled(State, IsOstrevane(), GetEyeEnabled()->Model(), GetEyeDisabled()->Model(),
                                            FModel.TrackAccess()));
}

void TFrameRecord::ShowFollowUpTabEnabled(bool Enabled) {
  QTabBar* tabs = FUi->TabControlEnabledEye;
  // "+" is the last tab whatever the number of follow-ups.
  const int last = tabs->count() - 1;
  if (last < 0) return;
  // Set only on a change: the tab bar repaints whole for each call, changed or not.
  if (tabs->isTabEnabled(last) != Enabled) tabs->setTabEnabled(last, Enabled);
}

void TFrameRecord::DisplayInfo(int Level, const QString& Text) {
  QLabel* label = FUi->LabelInfo;
  // The timer is stopped first and started again at the end, so a message gets its full three
  // seconds even if one shown before was about to expire.
  TimerInfo->stop();
  const auto style = L::InfoStyle(Level);
  // A level that keeps the colour reuses the present style sheet. Otherwise the alpha byte is cut
  // off and the rest is padded to six hex digits: 0xFF0000FF gives "#0000ff", where the leading
  // zeros would be lost without the padding.
  QString sheet = label->styleSheet();
  if (!style.KeepColour)
    sheet = QString("color: #%1; font-weight: %2;")
                .arg(style.Argb & 0xFFFFFFu, 6, 16, QChar('0'))
                .arg(style.Bold ? "bold" : "normal");
  label->setStyleSheet(sheet);
  label->setText(Text);
  label->setVisible(!Text.isEmpty());
  TimerInfo->start();
}

void TFrameRecord::EditorsToEye() {
  const Ui::FrameRecord& ui = *FUi;
  TEyeData& eye = *GetEyeEnabled();
  TEyeData& other = *GetEyeDisabled();
  // StoredOr gives back the exact stored radius while the editor still shows it, so changing only
  // the unit and saving does not round the value. A typed radius is converted to millimetres, the
  // unit the eye is kept in.
  eye.KeraKf = StoredOr(ui.NbKeraKf, L::KeraFromDisplay(ui.NbKeraKf->Value(), IsMeasureUnitMm));
  eye.KeraKs = StoredOr(ui.NbKeraKs, L::KeraFromDisplay(ui.NbKeraKs->Value(), IsMeasureUnitMm));
  eye.RefraSPH = StoredOr(ui.NbRefraSPH);
  eye.RefraCYL = StoredOr(ui.NbRefraCYL);
  eye.RefraAXE = StoredOr(ui.NbRefraAXE);
  eye.RefraADD = StoredOr(ui.NbRefraADD);
  eye.RefraDVO = StoredOr(ui.NbRefraDVO);
  eye.RefraDom = ui.ChkRefraDom->isChecked();
  // The scales are a choice for the whole record and are copied to the other eye; the acuities
  // below are read for the active eye.
  eye.RefraScaleVL = other.RefraScaleVL = ItemTag(ui.ComboScaleVL, -1);
  eye.RefraScaleVP = other.RefraScaleVP = ItemTag(ui.ComboScaleVP, -1);
  eye.RefraVisualAcuityMonoVL = ItemTagFloat(ui.ComboScaleMonoVL);
  eye.RefraVisualAcuityMonoVP = ItemTagFloat(ui.ComboScaleMonoVP);
  eye.RefraVisualAcuityBinoVL = ItemTagFloat(ui.ComboScaleBinoVL);
  eye.RefraVisualAcuityBinoVP = ItemTagFloat(ui.ComboScaleBinoVP);
  eye.KeraAxe = StoredOr(ui.NbKeraAxe);
  eye.KeraEf = StoredOr(ui.NbKeraEf);
  eye.KeraEs = StoredOr(ui.NbKeraEs);
  // With no topograph selected the eye keeps the one it has, which may be one that this list does
  // not offer.
  eye.KeraTopograph = ItemTag(ui.ComboTopographs, eye.KeraTopograph);
  eye.BioOuv = StoredOr(ui.NbBioOuv);
  eye.BioDHIV = StoredOr(ui.NbBioDHIV);
  eye.BioPup = StoredOr(ui.NbBioPup);
  eye.BioCor = StoredOr(ui.NbBioCor);
  eye.BioH = StoredOr(ui.NbBioH);
  eye.BioSup = StoredOr(ui.NbBioSup);
  eye.BioInf = StoredOr(ui.NbBioInf);
  // Saved as the index itself; -1 means that no tone was chosen.
  eye.BioEylidTone = ui.ComboBoxEylidTone->currentIndex();
  eye.OldName = ui.EdtOldNameLens->text().toStdString();
  eye.OldRO = StoredOr(ui.NbOldRO);
  eye.Oldrp0 = StoredOr(ui.NbOldRpo);
  eye.OldOmega = StoredOr(ui.NbOldROOmega);
  eye.OldSPH = StoredOr(ui.NbOldROSPH);
  eye.OldCYL = StoredOr(ui.NbOldROCYL);
  eye.OldAXE = StoredOr(ui.NbOldROAXE);
  eye.OldAdd = StoredOr(ui.NbOldROADD);
  eye.SetDataText("material", ItemTagString(ui.ComboBoxMat));
  // The combo is hidden for lens families without a choice of tint. It may still hold items then,
  // so a hidden, empty or unselected one stores an empty tint. isHidden is asked because isVisible
  // would also be false while the editor is not on screen.
  const bool tint = !ui.ComboBoxMaterialColor->isHidden() && ui.ComboBoxMaterialColor->count() > 0 &&
                    ui.ComboBoxMaterialColor->currentIndex() >= 0;
  eye.SetDataText("material_color", tint ? ItemTagString(ui.ComboBoxMaterialColor) : std::string());
  eye.SetDataText("trigram", ui.EditTrigram->text().toStdString());
}

void TFrameRecord::FramesToEye() {
  // Without a chosen model the frame's fields belong to no lens, so the eye keeps its values.
  if (!FEyeRecord || FUi->ComboBoxModels->currentIndex() < 0) return;
  FEyeRecord->Trigram = FUi->EditTrigram->text().toStdString();
  TRecordFrameValues::FramesToEye(*FEyeRecord, *GetEyeEnabled());
}

void TFrameRecord::EyeToFrames(TEyeData& Eye, bool KeepSettings) {
  if (!FEyeRecord) return;
  // Frame, lens family, track position and model together identify the settings applied. If all
  // four match what this flow applied earlier, only the values are written, which spares the
  // practitioner's view a second reset; a difference in any one applies them again.
  const TSettingsApplied shown{FEyeRecord->ActiveFrame(), Eye.LensType(), Eye.Position, Eye.Model()};
  const bool applied = FSettingsApplied && FSettingsApplied->Frame == shown.Frame &&
                       FSettingsApplied->LensType == shown.LensType && FSettingsApplied->Position == shown.Position &&
                       FSettingsApplied->Model == shown.Model;
  TRecordFrameValues::EyeToFrames(*FEyeRecord, Eye, KeepSettings || applied);
  // Remembered only inside a flow, when the optional is engaged, and only if the settings were
  // really applied in this call.
  if (FSettingsApplied && !KeepSettings && !applied)
    FSettingsApplied = TSettingsApplied{FEyeRecord->ActiveFrame(), Eye.LensType(), Eye.Position, Eye.Model()};
  // Written once, and only when it changed: each change flow comes here up to three times.
  SetTextIfChanged(FUi->LabelPreviousLens, Eye.Position > 0 && Eye.Model() != lmUnknown
                                               ? QString::fromStdString(Eye.StrResult(rView, true))
                                               : QStringLiteral("-"));
}

// --- Display

void TFrameRecord::DisplayKeratometry() {
  const Ui::FrameRecord& ui = *FUi;
  const auto held = FModel.Hold(TEditorHold::Changes);
  const auto b = L::KeraBounds(IsMeasureUnitMm);
  // The limits change before the values: 7.50 mm is 45.00 dioptres (337.5 / 7.5), which the
  // millimetre limits would judge as out of range.
  for (TEditNumeric* e : {ui.NbKeraKf, ui.NbKeraKs}) SetBounds(e, b);
  const TEyeData& eye = *GetEyeEnabled();
  // The millimetres are stored beside the shown value, so switching units back and forth does not
  // add up rounding.
  ShowStored(ui.NbKeraKf, L::KeraToDisplay(eye.KeraKf, IsMeasureUnitMm), eye.KeraKf);
  ShowStored(ui.NbKeraKs, L::KeraToDisplay(eye.KeraKs, IsMeasureUnitMm), eye.KeraKs);
  const TEyeData& other = *GetEyeDisabled();
  const auto narrow = [&](const char* Caption, float Mm) { return KeraNarrowText(Caption, Mm, IsMeasureUnitMm); };
  ui.LabelKeraKf->setText(narrow("RecordKf", other.KeraKf));
  ui.LabelKeraKs->setText(narrow("RecordKs", other.KeraKs));
}

void TFrameRecord::ComboBoxSwitchEditChange() {
  // Index 0 is millimetres, and any other one counts as dioptres. The list is therefore filled and
  // emptied under a blocker, so that the passing -1 does not switch the unit.
  IsMeasureUnitMm = FUi->ComboBoxSwitchEdit->currentIndex() == 0;
  DisplayKeratometry();
}

void TFrameRecord::ShowAcuities() {
  const Ui::FrameRecord& ui = *FUi;
  const TEyeData& eye = *GetEyeEnabled();
  // The lists have to hold the values of the current scale before an acuity can be looked up in
  // them. ScaleChange returns early when no scale is selected, so the selection below is made in
  // either case.
  ScaleChange(ui.ComboScaleVL, ui.ComboScaleMonoVL, ui.ComboScaleBinoVL, vasVL);
  ScaleChange(ui.ComboScaleVP, ui.ComboScaleMonoVP, ui.ComboScaleBinoVP, vasVP);
  const QSignalBlocker b1(ui.ComboScaleMonoVL), b2(ui.ComboScaleMonoVP), b3(ui.ComboScaleBinoVL),
      b4(ui.ComboScaleBinoVP);
  SelectNearestAcuity(ui.ComboScaleMonoVL, eye.RefraVisualAcuityMonoVL);
  SelectNearestAcuity(ui.ComboScaleMonoVP, eye.RefraVisualAcuityMonoVP);
  SelectNearestAcuity(ui.ComboScaleBinoVL, eye.RefraVisualAcuityBinoVL);
  SelectNearestAcuity(ui.ComboScaleBinoVP, eye.RefraVisualAcuityBinoVP);
}

void TFrameRecord::ScaleChange(QComboBox* Scale, QComboBox* Mono, QComboBox* Bino, TVisualAcuityScaleType Type) {
  // Without a scale there are no values to offer, and the two lists stay as they are.
  if (Scale->currentIndex() < 0) return;
  const TEyeData& eye = *GetEyeEnabled();
  const auto scale = static_cast<TVisualAcuityScale>(ItemTag(Scale, 0));
  for (QComboBox* c : {Mono, Bino}) {
    // Filled again at every eye shown, mostly with the same values: rebuilt only when they differ.
    TComboRefillSink sink(c);
    TComboChangesHeld held(sink);
    TVisualAcuityScaleManager::FillComboScaleValues(sink, scale);
  }
  // The nearest entry of the new scale is only an approximation of the stored acuity. Blocked, the
  // selection does not write it back, so looking at another scale does not alter the eye.
  const QSignalBlocker b1(Mono), b2(Bino);
  SelectNearestAcuity(Mono, Type == vasVL ? eye.RefraVisualAcuityMonoVL : eye.RefraVisualAcuityMonoVP);
  SelectNearestAcuity(Bino, Type == vasVL ? eye.RefraVisualAcuityBinoVL : eye.RefraVisualAcuityBinoVP);
}

void TFrameRecord::DisplayNarrowColumn() {
  const Ui::FrameRecord& ui = *FUi;
  const TEyeData& o = *GetEyeDisabled();
  ui.LabelRefracSPH->setText(NarrowText("RecordShortSphere", o.RefraSPH, 2));
  ui.LabelRefracCYL->setText(NarrowText("RecordShortCylinder", o.RefraCYL, 2));
  ui.LabelRefracAXE->setText(NarrowText("RecordShortAxis", o.RefraAXE, 0));
  ui.LabelRefracADD->setText(NarrowText("RecordShortAddition", o.RefraADD, 2));
  ui.LabelRefracDVO->setText(NarrowText("RecordDVO", o.RefraDVO, 2));
  ui.LabelKeraEf->setText(NarrowText("RecordEf", o.KeraEf, 2));
  ui.LabelKeraEs->setText(NarrowText("RecordEs", o.KeraEs, 2));
  const QString axis = TrKey("axeext") + ":";
  ui.LabelKeraAxe->setText(std::isnan(o.KeraAxe) ? axis
                                                 : QString("%1 \t%2").arg(axis).arg(o.KeraAxe, 0, 'f', 0) + " °");
  ui.CheckBoxRefracDom->setChecked(o.RefraDom);
  // The grid is emptied and filled from the other eye; an unknown model gives an empty name
  // instead of asking the catalogue for it.
  TGridSink grid(ui.GridDis);
  o.FillGrid(grid, o.Model() == lmUnknown ? std::string() : LensCatalog.GetName(o.Model()));
  ui.GridDis->resizeRowsToContents();
}

void TFrameRecord::ArrangeLensArea() {
  // The previous lens exists only from the first follow-up on; position 0 is the first fitting.
  const bool followUp = GetEyeEnabled()->Position > 0;
  FUi->LayoutPrevType->setVisible(followUp);
}

void TFrameRecord::DisplayEye() {
  // The order matters here. Measurements come first, then the family, which fills the model list,
  // then the stored model, whose materials and tints depend on it. The rules, the frames and the
  // remarks follow, and the enabled state comes last. All of it runs under a hold, so none of
  // these writes counts as a change.
  const Ui::FrameRecord& ui = *FUi;
  TEyeData& eye = *GetEyeEnabled();
  {
    const auto held = FModel.Hold(TEditorHold::Changes);
    // The lens values are rebuilt further down only for display, so the adjusted keratometry of
    // the eye is guarded until the end of this block.
    const TPreserveAdjustKerato preserve(eye, true);

    for (QLabel* l : {ui.LabelKf, ui.LabelAxeF, ui.LabelKs, ui.LabelBioCor, ui.LabelEf, ui.LabelEs})
      SetLabelAlarm(l, false);
    // The remarks of the eye or track shown before go with it.
    if (FMarquee) FMarquee->Clear(true);

    DisplayKeratometry();
    // Shown and stored value are the same for these editors, as only the two radii change their
    // unit.
    const auto put = [](TEditNumeric* E, float V) { ShowStored(E, V, V); };
    put(ui.NbRefraSPH, eye.RefraSPH);
    put(ui.NbRefraCYL, eye.RefraCYL);
    put(ui.NbRefraAXE, eye.RefraAXE);
    put(ui.NbRefraADD, eye.RefraADD);
    put(ui.NbRefraDVO, eye.RefraDVO);
    put(ui.NbKeraEf, eye.KeraEf);
    put(ui.NbKeraEs, eye.KeraEs);
    put(ui.NbKeraAxe, eye.KeraAxe);
    put(ui.NbBioCor, eye.BioCor);
    put(ui.NbBioDHIV, eye.BioDHIV);
    put(ui.NbBioOuv, eye.BioOuv);
    put(ui.NbBioPup, eye.BioPup);
    put(ui.NbBioH, eye.BioH);
    put(ui.NbBioSup, eye.BioSup);
    put(ui.NbBioInf, eye.BioInf);
    put(ui.NbOldRO, eye.OldRO);
    put(ui.NbOldRpo, eye.Oldrp0);
    put(ui.NbOldROOmega, eye.OldOmega);
    put(ui.NbOldROSPH, eye.OldSPH);
    put(ui.NbOldROCYL, eye.OldCYL);
    put(ui.NbOldROAXE, eye.OldAXE);
    put(ui.NbOldROADD, eye.OldAdd);
    {
      const QSignalBlocker b1(ui.ChkRefraDom), b2(ui.ComboTopographs), b3(ui.ComboBoxEylidTone), b4(ui.ComboScaleVL),
          b5(ui.ComboScaleVP);
      ui.ChkRefraDom->setChecked(eye.RefraDom);
      SelectByTag(ui.ComboTopographs, eye.KeraTopograph);
      // Tones outside 0 to 2 have no item in the list and are shown as no choice.
      ui.ComboBoxEylidTone->setCurrentIndex(eye.BioEylidTone >= 0 && eye.BioEylidTone < 3 ? eye.BioEylidTone : -1);
      SelectByTag(ui.ComboScaleVL, eye.RefraScaleVL);
      SelectByTag(ui.ComboScaleVP, eye.RefraScaleVP);
    }
    ShowAcuities();
    SetTextIfChanged(ui.EdtOldNameLens, QString::fromStdString(eye.OldName));

    ShowAstigmatism();
    ui.LabelFollowUpDate->setText(QString::fromStdString(eye.FollowUpDateDisplay()));
    SetCaption(ui.LabelFollowUpText, eye.Position > 0 ? "creation_date_title_N" : "creation_date_title_first");

    // Also when the family is unchanged, this refills the model list, in which the stored model is
    // looked up next.
    SelectLensType(eye.LensType());
    {
      // The stored model is shown, not chosen: its change rules (the diameter from the iris, the material and
      // tint of the family) would overwrite what the practitioner chose. What the display needs of a model
      // follows below.
      const int at = ui.ComboBoxModels->findData(eye.GetDataInteger("model_id", -1), WidgetTags::TagRole);
      // A stored model that the list does not offer is taken off the eye, so that the combo, which
      // then shows nothing, and the eye agree. The model is read again below for this reason.
      if (at < 0 && eye.Model() != lmUnknown) eye.SetDataInteger("model_id", 0);
      const QSignalBlocker b(ui.ComboBoxModels);
      ui.ComboBoxModels->setCurrentIndex(at);
    }
    const TModel model = eye.Model();
    if (model == lmUnknown) {
      // Blocked, since emptying the material list would otherwise run its handler for an eye
      // without a model.
      const QSignalBlocker b1(ui.ComboBoxMat), b2(ui.ComboBoxMaterialColor);
      ui.ComboBoxMat->clear();
      ui.ComboBoxMaterialColor->clear();
    } else {
      // Material and tint are copied first: filling and selecting run handlers that write the
      // first choice of each list into the eye, and the stored texts would be gone by the time
      // they are needed.
      const std::string material = eye.GetDataText("material", "");
      const std::string tint = eye.GetDataText("material_color", "");
      FillMaterials();
      {
        // With this hold ComboBoxMatChange fills the tints but does not select the preferred one;
        // the stored tint is selected after it.
        const auto stored = FModel.Hold(TEditorHold::TintPreference);
        SelectMaterial(material);
      }
      SelectTint(tint);
    }
    {
      const QSignalBlocker b(ui.EditTrigram);
      SetTextIfChanged(ui.EditTrigram, QString::fromStdString(eye.GetDataText("trigram", "")));
    }
    // No sender and the origin None: the parameters are brought up to date without a change being
    // the cause. The frames are written next because they show the result.
    RefreshLensParameters(nullptr, TChangeOrigin::None);
    EyeToFrames(eye, false);
    if (model != lmUnknown) {
      RaiseErrorsAndRenderFluo(nullptr);
      if (FEyeRecord) FEyeRecord->SetParametersSettings(model);
    }
    DisplayNarrowColumn();
    // Comes after the remarks, which enable the order button and "+" by the state of the lens; on
    // a record that is only shown both have to be turned off again.
    UpdateEnabledControls();
  }
  // Called after the block, when its hold has ended. An outer hold, such as the one of Open, is
  // still in force at this moment.
  FModel.Shown();
  ArrangeLensArea();
  // Asked at every display, because the map belongs to the track shown and the frame has just been
  // filled again.
  if (FTracks) FTracks->LoadFollowUpTopography();
}

// --- Lens family, model, material and tint

void TFrameRecord::SelectLensType(std::uint8_t LensType) {
  QComboBox* types = FUi->ComboBoxTypes;
  // The eye writes "no family" as 255 and the list as -1; ComboBoxTypesChange turns it back when
  // it fills the models.
  const int tag = LensType == 255 ? -1 : LensType;
  {
    // The signal is blocked and the handler called by hand, so it runs exactly once, also when the
    // family is already the one shown and Qt would send nothing.
    const QSignalBlocker b(types);
    SelectByTag(types, tag);
  }
  ComboBoxTypesChange(types);
}

void TFrameRecord::ComboBoxTypesChange(QObject* Sender) {
  const Ui::FrameRecord& ui = *FUi;
  const int family = SelectedLensType();
  // This family is announced and not taken: the list returns to the last accepted index under a
  // blocker, so the eye and the models are not touched.
  if (family == 3) {
    ShowInformation(TranslateConstant("WarnKeratocone"));
    const QSignalBlocker b(ui.ComboBoxTypes);
    ui.ComboBoxTypes->setCurrentIndex(FPrevTypeIndex);
    return;
  }
  FPrevTypeIndex = ui.ComboBoxTypes->currentIndex();
  // While this lasts, a change of model made below does not reset the lens values, as
  // RefreshLensParameters asks for it.
  const auto held = FModel.Hold(TEditorHold::ModelReset);
  {
    const QSignalBlocker b(ui.ComboBoxMaterialColor);
    ui.ComboBoxMaterialColor->clear();
  }
  // Models and frames change size when they are filled, which moves the view; the position is
  // restored at the end.
  const int scroll = ui.ScrollBoxSuivis->verticalScrollBar()->value();
  if (family == -1) {
    const QSignalBlocker b(ui.ComboBoxModels);
    ui.ComboBoxModels->setCurrentIndex(-1);
  }
  SetControlTag(ui.ComboBoxModels, -1);
  GetEyeEnabled()->UpdateAdjustKeratometry(false);
  // The list always follows the family, also while an eye is displayed: an eye whose family differs from
  // the list shown would otherwise lose its model.
  {
    // At every eye shown the family is shown again, mostly with the models already listed: the combo is rebuilt
    // only when they differ.
    TComboRefillSink models(ui.ComboBoxModels);
    TLabelSink warning(ui.LabelWarningModel);
    GetEyeEnabled()->FillComboboxModel(family < 0 ? 255 : static_cast<std::uint8_t>(family), models, true, warning);
  }
  // A default is chosen only for a change made by the practitioner. While an eye is being
  // displayed its stored model is selected later by DisplayEye and must not be replaced here.
  if (FModel.ChangesTaken()) SelectDefaultModel(OriginOf(Sender));
  // Hiding the list also tells EditorsToEye to store an empty tint.
  ui.ComboBoxMaterialColor->setVisible(!(family == -1 || family == 1));
  ui.ScrollBoxSuivis->verticalScrollBar()->setValue(scroll);
}

void TFrameRecord::SelectDefaultModel(TChangeOrigin Origin) {
  const Ui::FrameRecord& ui = *FUi;
  TEyeData& eye = *GetEyeEnabled();
  // Collected in the order of the combo, since the index chosen from this vector is used as an
  // index of the combo.
  std::vector<TModel> items;
  for (int i = 0; i < ui.ComboBoxModels->count(); ++i)
    items.push_back(static_cast<TModel>(ui.ComboBoxModels->itemData(i, WidgetTags::TagRole).toInt()));
  const TDefaultModelChoice choice =
      ChooseDefaultModel(items, ui.ComboBoxModels->currentIndex(), eye.GetDataInteger("model_id", -1),
                         AdvisorPreferences.PreferedLensVOKMyopia, eye.RefraSPH, Origin);
  if (choice.ClearShown) {
    // Cleared silently: the choice below may select the same index again, and Qt would send no
    // signal for it if it were still the current one.
    const QSignalBlocker b(ui.ComboBoxModels);
    ui.ComboBoxModels->setCurrentIndex(-1);
  }
  if (choice.Choose) {
    const TPreserveAdjustKerato preserve(eye, choice.PreserveAdjustKerato);
    if (choice.RefreshOnly) {
      // The model shown is still the default one: it stays without a second flow, but its lens values are
      // refreshed as a change of model refreshes them; the flow that asked goes on with them to the picture.
      const auto held = FModel.Hold(TEditorHold::Changes);
      RefreshLensParameters(ui.ComboBoxModels, TChangeOrigin::Model);
      EyeToFrames(eye, false);
    } else if (choice.Index >= 0) {
      // This starts ComboBoxModelsChange through the signal of the combo, which carries the new
      // model into the eye and the frames.
      ui.ComboBoxModels->setCurrentIndex(choice.Index);
    }
  }
  // No model is left to show. Eye and frames are told so, since the handler of the combo ignores
  // the index -1.
  if (choice.ShownAfter < 0) {
    eye.SetDataInteger("model_id", -1);
    if (FEyeRecord) {
      FEyeRecord->SetLensType(-1);
      FEyeRecord->SetModel(lmUnknown);
    }
  }
}

void TFrameRecord::ComboBoxModelsChange(QObject* Sender) {
  const TInfoMarquee::THold band(FMarquee.get());
  TEyeData& eye = *GetEyeEnabled();
  // Asked before the hold below, under which the answer would be no in any case.
  const bool wasEnabled = FModel.ChangesTaken();
  const int previous = eye.GetDataInteger("model_id", -1);
  // Written before the refresh, which reads the model from the eye. The previous one is kept to
  // tell a new choice from the same model set again.
  eye.SetDataInteger("model_id", ItemTag(FUi->ComboBoxModels, -1));
  {
    const auto held = FModel.Hold(TEditorHold::Changes);
    RefreshLensParameters(Sender, OriginOf(Sender));
    EyeToFrames(eye, false);
  }
  // While the program itself is filling the editor, the remarks are left to the method that does
  // the filling.
  if (wasEnabled) RaiseErrorsAndRenderFluo(Sender);
  FillMaterials();
  const TModel model = eye.Model();
  // The same model keeps its material and tint, again without letting the preferred tint in. For
  // another model the material is left to the list and to the default below.
  if (previous == static_cast<int>(model)) {
    const std::string material = eye.GetDataText("material", "");
    const std::string tint = eye.GetDataText("material_color", "");
    {
      const auto stored = FModel.Hold(TEditorHold::TintPreference);
      SelectMaterial(material);
    }
    SelectTint(tint);
  }
  // Reached when the list has more than one material and none fits. The default may be absent, and
  // the list then stays without a selection.
  if (FUi->ComboBoxMat->currentIndex() < 0) {
    const auto m = L::DefaultMaterial(model, LensCatalog.GetType(model), AdvisorPreferences);
    if (m) SelectMaterial(RecMaterialToStr(*m));
  }
}

void TFrameRecord::FillMaterials() {
  QComboBox* materials = FUi->ComboBoxMat;
  TComboSink sink(materials);
  {
    TComboChangesHeld held(sink);
    TMaterials::FillComboMaterials(sink, GetEyeEnabled()->Model(), IsChildWearer(), -1);
  }
  // A single material needs no choice. It is selected after the held part, so that a change of
  // index reaches ComboBoxMatChange and the tints are filled for it.
  if (materials->count() == 1) materials->setCurrentIndex(0);
}

void TFrameRecord::SelectMaterial(const std::string& Material) {
  QComboBox* materials = FUi->ComboBoxMat;
  const int at = materials->findData(QString::fromStdString(Material), WidgetTags::TagStringRole);
  // Qt sends no change for the index already shown, so the handler is called directly. A material
  // that is not listed gives -1 and clears the selection.
  if (at == materials->currentIndex() && at >= 0)
    ComboBoxMatChange();  // the same item: its tints still follow
  else
    materials->setCurrentIndex(at);
}

void TFrameRecord::SelectTint(const std::string& Tint) {
  // No stored tint leaves the selection made by the filling or by the preference in place.
  if (Tint.empty()) return;
  SelectByTagString(FUi->ComboBoxMaterialColor, Tint);
}

void TFrameRecord::ComboBoxMatChange() {
  TEyeData& eye = *GetEyeEnabled();
  const TModel model = eye.Model();
  if (model == lmUnknown) return;
  const std::string material = ItemTagString(FUi->ComboBoxMat);
  // The material is written before the tints are filled, as selecting a tint can run further
  // handlers that read the eye.
  eye.SetDataText("material", material);
  {
    TComboSink tints(FUi->ComboBoxMaterialColor);
    TComboChangesHeld held(tints);
    TMaterials::FillComboColors(tints, model, static_cast<TRecMaterials>(StrToRecMaterial(material)), IsChildWearer(),
                                -1, eye.EyeSide);
  }
  // Answers no under a TintPreference hold, when the caller is about to select a stored tint
  // itself.
  if (FModel.UsePreferences()) {
    const auto c = L::DefaultColor(model, LensCatalog.GetType(model), eye.EyeSide, AdvisorPreferences);
    if (c) SelectByTagString(FUi->ComboBoxMaterialColor, RecColorToStr(*c));
  }
}

void TFrameRecord::ComboBoxMaterialColorChange() {
  // Emptying the list also sends a change. Without this test it would wipe the stored tint each
  // time the list is rebuilt.
  if (FUi->ComboBoxMaterialColor->count() > 0)
    GetEyeEnabled()->SetDataText("material_color", ItemTagString(FUi->ComboBoxMaterialColor));
}

void TFrameRecord::EditTrigramChange() {
  const std::string text = FUi->EditTrigram->text().toStdString();
  GetEyeEnabled()->SetDataText("trigram", text);
  // The trigram belongs to the record, so the other eye and the frames get it too; otherwise the
  // value stored would depend on the eye that is active at the save.
  GetEyeDisabled()->SetDataText("trigram", text);
  if (FEyeRecord) FEyeRecord->Trigram = text;
}

// --- Enabling, swap, buttons

bool TFrameRecord::IsTrackReadOnly() const { return FModel.IsTrackReadOnly(); }

void TFrameRecord::UpdateEnabledControls() {
  const Ui::FrameRecord& ui = *FUi;
  const TEyeData& eye = *GetEyeEnabled();
  // The rules for each group of controls come from the access to the track and from the eye; this
  // method only applies them, so a new rule belongs there.
  const TEnabledControls e = FModel.TrackAccess().EnabledControls(eye);
  // A record shown only takes no order, no notes and no new follow-up.
  if (FModel.TrackAccess().RecordReadOnly()) {
    for (QWidget* w : std::initializer_list<QWidget*>{ui.ButtonPrintCmd, ui.ButtonWriteNotes}) w->setEnabled(false);
    // Called here because the remarks raised before may have enabled "+" from the state of the
    // lens alone.
    SetFollowUpActive(false);
  }
  for (QWidget* w : std::initializer_list<QWidget*>{
           ui.ButtonImportTopo, ui.ButtonDeleteTopo, ui.NbRefraSPH, ui.NbRefraCYL, ui.NbRefraAXE, ui.NbRefraADD,
           ui.NbRefraDVO, ui.ComboScaleVL, ui.ComboScaleVP, ui.ComboScaleMonoVL, ui.ComboScaleMonoVP,
           ui.ComboScaleBinoVL, ui.ComboScaleBinoVP, ui.NbBioCor, ui.NbBioDHIV})
    w->setEnabled(e.Refraction);
  for (QWidget* w : std::initializer_list<QWidget*>{ui.NbKeraKf, ui.NbKeraKs, ui.NbKeraAxe, ui.NbKeraEf, ui.NbKeraEs,
                                                    ui.ComboTopographs})
    w->setEnabled(e.Keratometry);
  ui.ComboBoxTypes->setEnabled(e.LensTypes);
  for (QWidget* w :
       std::initializer_list<QWidget*>{ui.ComboBoxModels, ui.ComboBoxMat, ui.ComboBoxMaterialColor, ui.EditTrigram})
    w->setEnabled(e.LensChoice);
  // The measures of a read-only track are shown only, as its lens is.
  for (QWidget* w : std::initializer_list<QWidget*>{ui.ChkRefraDom, ui.NbBioOuv, ui.NbBioPup, ui.NbBioH, ui.NbBioSup,
                                                    ui.NbBioInf, ui.ComboBoxEylidTone, ui.EdtOldNameLens, ui.NbOldRO,
                                                    ui.NbOldRpo, ui.NbOldROOmega, ui.NbOldROSPH, ui.NbOldROCYL,
                                                    ui.NbOldROAXE, ui.NbOldROADD, ui.ButtonChangePrev})
    w->setEnabled(e.LensChoice);
  if (FEyeRecord) FEyeRecord->SetEnabled(e.LensChoice);
}

void TFrameRecord::RectangleDisabledClick() {
  const Ui::FrameRecord& ui = *FUi;
  try {
    // Moving the focus ends the entry in the field being typed in, so its last value is taken as a
    // change before the save reads the editors.
    ui.ComboBoxMat->setFocus();
    // The save works on the active eye, so it has to come before the sides change. When it answers
    // false the other station's values are already on display and the swap is dropped.
    if (!SaveRecord(true)) return;
    // The pictures change sides with their eyes; the clickable one stays clickable.
    const QPixmap enabled = ui.ImageEnabled->pixmap();
    const auto show = [](QLabel* Picture, const QPixmap& Pixmap) {
      if (Pixmap.isNull())
        ShowNoTopography(Picture);
      else
        Picture->setPixmap(Pixmap);
    };
    // The first picture is overwritten here, which is why its pixmap was copied above.
    show(ui.ImageEnabled, ui.ImageDisabled->pixmap());
    show(ui.ImageDisabled, enabled);
    const QVariant c1 = ui.ImageEnabled->property("Clickable"), c2 = ui.ImageDisabled->property("Clickable");
    ui.ImageEnabled->setProperty("Clickable", c2);
    ui.ImageDisabled->setProperty("Clickable", c1);
    // The model changes side and the columns change place, but the widgets still show the former
    // eye until DisplayEye fills them.
    SetActiveSide(FModel.ActiveSide() == esRight ? esLeft : esRight);
    DisplayEye();
  } catch (const std::exception& e) {
    ShowError("", &e);
  }
}

void TFrameRecord::ButtonWriteNotesClick() {
  try {
    FNotes->Click();
  } catch (const std::exception& e) {
    ShowError("", &e);
  }
}

void TFrameRecord::CloseNotes() {
  // Stored before the window goes: when the server cannot take them, the window stays with what was typed and the
  // failure goes to the caller, which keeps the record open.
  FNotes->SaveIfOpen();
  FNotes->CloseAndFree();
}

void TFrameRecord::ButtonPrintCmdClick() {
  try {
    // The order is made from what the server holds, so values and notes are stored first. A reload
    // chosen in the save, or notes that cannot be stored, ends this before the order dialog opens.
    if (!SaveRecord(true)) return;
    CloseNotes();
    if (!OrderDialog) return;
    TOrderDates dates;
    // The second argument is the number of tabs without "+": four tabs give 3, that is the first
    // fitting and two follow-ups. When the dialog answers no, the record stays open without its
    // notes window.
    if (!OrderDialog->Execute(GetEyeEnabled()->RecordId, FUi->TabControlEnabledEye->count() - 1, dates)) return;
    for (TEyeData* eye : {GetEyeEnabled(), GetEyeDisabled()}) {
      // Copied into both eyes, since an order covers the record and the rule for deleting a
      // follow-up compares the order date of an eye with its creation date.
      eye->LastPrintDate = dates.LastPrintDate;
      eye->LastOrderDate = dates.LastOrderDate;
    }
    // The host decides how to close if it has set a callback. Otherwise the surrounding window is
    // closed, but not when the editor is itself the top window.
    if (OnRequestClose)
      OnRequestClose();
    else if (window() != this)
      window()->close();
  } catch (const std::exception& e) {
    ShowError("", &e);
  }
}

void TFrameRecord::ResizeMarquee() {
  // The text enters at the close button's left edge and scrolls out at the band's left edge.
  if (FMarquee && FMarquee->RightMargin() != FMarquee->CloseButtonX())
    FMarquee->ResizeView(0, FMarquee->CloseButtonX());
}

bool TFrameRecord::eventFilter(QObject* Watched, QEvent* Event) {
  const Ui::FrameRecord& ui = *FUi;
  // The band is resized before the layout moves the button beside it: the margin is read once both are placed.
  if (Event->type() == QEvent::Resize && Watched->objectName() == QLatin1String("LayoutMarquee"))
    QMetaObject::invokeMethod(
        this, [this] { ResizeMarquee(); }, Qt::QueuedConnection);
  if (Event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(Event);
    // The Enter key of the number pad carries the keypad modifier, so it counts as plain.
    // Shift+Tab does not, and still goes backwards.
    const bool plain = key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier;
    // A field that is disabled on a read-only track, or hidden in a closed group, cannot take the
    // focus; the key is then left to Qt.
    auto canTake = [](const QWidget* W) { return W->isEnabled() && W->isVisible(); };
    // The addition of the previous lens ends the measurements: Tab starts them again at the sphere.
    if (Watched == ui.NbOldROADD && key->key() == Qt::Key_Tab && plain && canTake(ui.NbRefraSPH)) {
      // Returning true uses the key up; otherwise Qt would move the focus on once more from there.
      FocusInView(ui.NbRefraSPH);
      return true;
    }
    // Enter in the previous lens's name goes on to its radius, as Enter does in the group's numbers: the values
    // typed next would otherwise land in the name.
    if (Watched == ui.EdtOldNameLens && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && plain &&
        canTake(ui.NbOldRO)) {
      FocusInView(ui.NbOldRO);
      return true;
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

void TFrameRecord::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  // Starting a running timer begins its delay again, so during a drag of the window border the
  // band is measured once, two seconds after the last resize. This also catches a layout that
  // settles late.
  TimerResize->start();
}
