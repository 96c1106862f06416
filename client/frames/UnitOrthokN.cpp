/*
 * Runs the frame of a follow-up orthokeratology lens: three rows of computed results, the
 * topography and fluorescein analyses, the optic zones and the choices that steer the next
 * computation. The eye data is the shared state: FillFrame shows it in the controls, and most
 * handlers end in FrameValueChange, which stores the choices in the eye and passes the sender on
 * to DoLensValueChange. The sender decides which extra steps run, so a handler called by hand must
 * pass the right control. Choosing a result row takes a path of its own, which stores the choice
 * and reads the eye back. The dialogs are reached through FDialogs, which may be null.
 */
#include "UnitOrthokN.h"

#include "EditNumerique.h"
#include "FrameForm.h"
#include "UnitCaptions.h"
#include "UnitClientServices.h"
#include "UnitComboboxHelper.h"
#include "UnitDialogs.h"
#include "UnitEyeData.h"
#include "UnitEyeDataCompute.h"
#include "UnitFormAdjustDiameter.h"
#include "UnitFormViewTopography.h"
#include "UnitLens.h"
#include "UnitMath.h"
#include "UnitOrthokNDiameter.h"
#include "UnitWidgetSinks.h"
#include "ui_UnitOrthokN.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include <cmath>

namespace {

// Stands for "no value": the default when a number is read from the eye, and what clears a tear
// meniscus. NaN compares unequal even to itself, so test for it with std::isnan.
constexpr float NaNf = std::numeric_limits<float>::quiet_NaN();

// The radios of the form as one group, each with its tag.
QButtonGroup* MakeGroup(QObject* Owner, const char* Name, std::initializer_list<std::pair<QRadioButton*, int>> Radios) {
  // The group becomes a child of Owner and goes with it. A tag must not be -1: Qt takes that id as
  // a request to number the button itself, and CheckedTag uses -1 for "none checked".
  auto* g = new QButtonGroup(Owner);
  if (Name) g->setObjectName(QString::fromLatin1(Name));
  for (const auto& [radio, tag] : Radios) g->addButton(radio, tag);
  return g;
}

// Checks the radio of the group carrying Tag (none for any other tag), without signals.
void CheckGroupTag(QButtonGroup* Group, int Tag) {
  // An exclusive group refuses to uncheck its checked radio, so exclusivity is lifted for the loop
  // and put back after it. In a group tagged 1, 2, 3, Tag 2 leaves only the second radio checked
  // and Tag -1 leaves all three unchecked. With the signals blocked, a caller that wants the
  // handler's work must call the handler itself.
  Group->setExclusive(false);
  for (QAbstractButton* b : Group->buttons()) {
    QSignalBlocker block(b);
    b->setChecked(Group->id(b) == Tag);
  }
  Group->setExclusive(true);
}

// Reads back what CheckGroupTag sets; -1 means that no radio is checked.
int CheckedTag(const QButtonGroup* Group) { return Group->checkedButton() ? Group->checkedId() : -1; }

// The services are asked only when there are some; without them the answer is false.
bool AskMakerMode() { return HasClientServices() && ClientServices().AdvisorType() == TAdvisorType::atOstrevane; }

}  // namespace

// ---------------------------------------------------------------------------------------------------------

void FillTaggedCombo(QComboBox* Combo, const TTaggedItem* Items, std::size_t Count, bool Translated) {
  // A null combo is passed over. The rest runs with the combo's signals blocked, so emptying and
  // refilling it is not taken for a choice of the practitioner.
  if (!Combo) return;
  QSignalBlocker block(Combo);
  Combo->clear();
  std::vector<std::string> keys;
  // The keys are gathered in the order of the items, so that each caption meets its own item when
  // SetItemCaptions gets the list.
  for (std::size_t i = 0; i < Count; ++i) {
    AddComboItem(Combo, QString::fromUtf8(Items[i].Text), Items[i].Tag);
    keys.emplace_back(Items[i].Text);
  }
  // The items' texts follow a language change.
  if (Translated) SetItemCaptions(Combo, keys);
  // Qt selects the first item put into an empty combo, so the selection is cleared after the
  // filling; done before, it would have no effect.
  Combo->setCurrentIndex(-1);
}

// Fills the five lists with translated items and leaves each without a selection, so the stored
// answers have to be selected after this call.
void TFrameOrthokN::FillDialogCombos(QComboBox* BlueRingDecentered, QComboBox* KPSControl, QComboBox* BioMobility,
                                     QComboBox* CornealSegment, QComboBox* CornealStaining) {
  FillTaggedCombo(BlueRingDecentered, BlueRingDecenteredItems, true);
  FillTaggedCombo(KPSControl, KPSControlItems, true);
  FillTaggedCombo(BioMobility, BioMobilityItems, true);
  FillTaggedCombo(CornealSegment, CornealSegmentItems, true);
  FillTaggedCombo(CornealStaining, CornealStainingItems, true);
}

// ---------------------------------------------------------------------------------------------------------

TFrameOrthokN::TFrameOrthokN(QWidget* AOwner) : TFrameLens(AOwner), FUi(std::make_unique<Ui::FrameOrthokN>()) {
  // The form has to be set up first: the pointers taken from FUi below are set by it.
  SetupFrameForm(*this, *FUi);

  // Control hour and other information, below the acuity area.
  RadioButtonControlMorning = FUi->RadioButtonControlMorning;
  RadioButtonControlAfternoon = FUi->RadioButtonControlAfternoon;
  ButtonOtherInformations = FUi->ButtonOtherInformations;
  // Only the exclusivity of this group is used later; the hour itself is read from the morning
  // radio.
  FControlHour = MakeGroup(this, "ControlHour", {{RadioButtonControlMorning, 0}, {RadioButtonControlAfternoon, 1}});

  // Differential topography.
  LayoutAnalyseTopo = FUi->LayoutAnalyseTopo;
  ImageTopoDiff = FUi->ImageTopoDiff;
  ImageTopoDiff->SetEmptyText(TrKey("NoTopography"));
  // The text set above is fixed in the language of that moment, so it is set again at each
  // language change.
  OnLanguageChange(ImageTopoDiff, [this] { ImageTopoDiff->SetEmptyText(TrKey("NoTopography")); });
  ButtonImportTopography = FUi->ButtonImportTopography;
  ButtonDeleteTopography = FUi->ButtonDeleteTopography;
  ButtonAnalyseTopography = FUi->ButtonAnalyseTopography;

  // The three result rows and the choice between them. Each row's caption on its own line above its editors:
  // beside them the rows are wider than the lens area of the smallest main window.
  LayoutResultChoice = FUi->LayoutResults;
  RadioButtonResultTopo = FUi->RadioButtonResultTopo;
  RadioButtonResultFluo = FUi->RadioButtonResultFluo;
  RadioButtonResultFusion = FUi->RadioButtonResultFusion;
  // These tags are the numbers handed to the eye's SelectResults and compared with the view's
  // SelectedResults, so the two sides must stay in step.
  FResultChoice =
      MakeGroup(this, nullptr, {{RadioButtonResultTopo, 1}, {RadioButtonResultFluo, 2}, {RadioButtonResultFusion, 3}});
  QGridLayout* grid = FUi->GridResults;
  // Builds one result row and lays its six editors in columns 0 to 5 of the given grid line. The
  // row is returned by value; it carries pointers to the editors, so the copy kept in the frame
  // refers to the same widgets.
  const auto row = [&](const QString& Suffix, const char* LabelName, int Line) {
    const TOrthokResultRow r = TOrthokResultRow::Build(LayoutResultChoice, Suffix, LabelName);
    const std::array<TEditNumeric*, 6> editors = r.Editors();
    for (std::size_t c = 0; c < editors.size(); ++c) grid->addWidget(editors[c], Line, int(c));
    return r;
  };
  Results1 = row(QStringLiteral("1"), "LabelM1", 2);
  Results2 = row(QStringLiteral("2"), "LabelM2", 4);
  Results = row(QString(), "LabelM", 7);
  // The topography row's caption of M heads the column; the others' are kept for the model switch.
  grid->addWidget(Results1.LabelM, 0, 1);
  Results2.LabelM->hide();
  Results.LabelM->hide();
  LabelResultAdvice = FUi->LabelResultAdvice;
  CheckBoxRoundResults = FUi->CheckBoxRoundResults;
  ButtonEditDiameter = FUi->ButtonEditDiameter;

  // Optic zone.
  DiaZO = TDiaZOControls::Build(this, FUi->DiaZOArea);

  // Observed fluorescein pattern, geometry of the next lens and calculation mode.
  LayoutAnalysisFluo = FUi->LayoutAnalysisFluo;
  FluoTracks = TFluoTracks::Build(LayoutAnalysisFluo, 32, QStringLiteral("0 µm"));
  QGridLayout* fa = FUi->GridAnalysisFluo;
  fa->addWidget(FluoTracks.LabelRegion, 0, 0, 1, 2);
  fa->addWidget(FluoTracks.LabelValue, 0, 2, Qt::AlignRight);
  fa->addWidget(FluoTracks.Central, 2, 0, 1, 3);
  fa->addWidget(FluoTracks.PeripheralFlat, 3, 0, 1, 3);
  fa->addWidget(FluoTracks.PeripheralSteep, 4, 0, 1, 3);
  RadioButtonGeometrySpheric = FUi->RadioButtonGeometrySpheric;
  RadioButtonGeometryToric = FUi->RadioButtonGeometryToric;
  // The tags match the geometry codes stored under "Geometry2" and returned by GeometryOfRadios: 1
  // spherical, 0 toric.
  FGeometry = MakeGroup(this, "geometry", {{RadioButtonGeometrySpheric, 1}, {RadioButtonGeometryToric, 0}});
  LayoutCtrlSpheric = FUi->LayoutCtrlSpheric;
  RadioButtonCtrlSpheric1 = FUi->RadioButtonCtrlSpheric1;
  RadioButtonCtrlSpheric2 = FUi->RadioButtonCtrlSpheric2;
  RadioButtonCtrlSpheric3 = FUi->RadioButtonCtrlSpheric3;
  FCtrlSpheric = MakeGroup(this, nullptr,
                           {{RadioButtonCtrlSpheric1, 1}, {RadioButtonCtrlSpheric2, 2}, {RadioButtonCtrlSpheric3, 3}});
  ButtonAnalyseFluo = FUi->ButtonAnalyseFluo;
  MarkShowsValues(ButtonAnalyseFluo);

  LayoutFluoImage = FUi->LayoutFluoImage;
  LabelFluoImage = FUi->LabelFluoImage;
  const TFluoArea fluo = BuildFluoArea(LayoutFluoImage, QStringLiteral("ChartN"));
  FUi->ColumnFluoImage->addWidget(fluo.Area);

  // Tab goes down the frame: the rows, the optic zone and the tracks, made after the form, take their places.
  QList<QWidget*> order{RadioButtonControlMorning, RadioButtonControlAfternoon, ButtonOtherInformations,
                        ButtonImportTopography,    ButtonDeleteTopography,      ButtonAnalyseTopography,
                        RadioButtonResultTopo,     RadioButtonResultFluo,       RadioButtonResultFusion};
  for (const TOrthokResultRow* r : {&Results1, &Results2, &Results})
    for (TEditNumeric* e : r->Editors()) order.append(e);
  order.append({CheckBoxRoundResults, ButtonEditDiameter, DiaZO.CheckBoxMyopia, DiaZO.EditNumericDiameterZOF,
                DiaZO.EditNumericDiameterZOS});
  for (TFloatTrackBar* t : FluoTracks.All()) order.append(t);
  order.append({RadioButtonGeometrySpheric, RadioButtonGeometryToric, RadioButtonCtrlSpheric1, RadioButtonCtrlSpheric2,
                RadioButtonCtrlSpheric3, ButtonAnalyseFluo, fluo.Chart});
  // Links each widget to the one before it, so the order of the list is the order of the Tab key.
  // A control added to the frame needs its place in the list as well.
  for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);

  // Handlers.
  for (QRadioButton* r :
       {RadioButtonControlMorning, RadioButtonControlAfternoon, RadioButtonGeometrySpheric, RadioButtonGeometryToric})
    connect(r, &QRadioButton::toggled, this, [this, r] { FrameValueChange(r); });
  for (QCheckBox* c : {CheckBoxRoundResults, DiaZO.CheckBoxMyopia})
    connect(c, &QCheckBox::toggled, this, [this, c] { FrameValueChange(c); });
  for (TEditNumeric* e : {DiaZO.EditNumericDiameterZOF, DiaZO.EditNumericDiameterZOS})
    connect(e, &TEditNumeric::Change, this, [this, e] { FrameValueChange(e); });
  for (QRadioButton* r : {RadioButtonCtrlSpheric1, RadioButtonCtrlSpheric2, RadioButtonCtrlSpheric3})
    connect(r, &QRadioButton::toggled, this, [this, r](bool On) {
      // A switch toggles two radios; only the one that becomes checked is handled, so the mode is
      // stored once and from the new choice.
      if (On) OnCtrlSphericChange(r);
    });
  for (QRadioButton* r : {RadioButtonResultTopo, RadioButtonResultFluo, RadioButtonResultFusion})
    connect(r, &QRadioButton::toggled, this, [this, r](bool On) {
      // Same filter as for the calculation modes: the row that loses the choice does nothing.
      if (On) RadioButtonResultChange(r);
    });
  for (TFloatTrackBar* t : FluoTracks.All()) {
    // While the handle is dragged, sliderMoved only refreshes the value label; valueChanged does
    // the full work of storing the change.
    connect(t, &QSlider::sliderMoved, this, [this, t] { OnTrackBarTracking(t); });
    connect(t, &QSlider::valueChanged, this, [this, t] { OnTrackBarChange(t); });
  }
  connect(ButtonAnalyseTopography, &QPushButton::clicked, this, [this] { ButtonAnalyseTopographyClick(); });
  connect(ButtonAnalyseFluo, &QPushButton::clicked, this, [this] { ButtonAnalyseFluoClick(); });
  connect(ButtonEditDiameter, &QPushButton::clicked, this, [this] { ButtonEditDiameterClick(); });
  connect(ButtonImportTopography, &QPushButton::clicked, this, [this] { ButtonImportTopographyClick(); });
  connect(ButtonDeleteTopography, &QPushButton::clicked, this, [this] { ButtonDeleteTopographyClick(); });
  connect(ButtonOtherInformations, &QPushButton::clicked, this, [this] { ButtonOtherInformationsClick(); });

  // Puts the picture in its empty state, with tag 0 and the delete button disabled, so that
  // SetEnabled finds a valid tag from the start.
  SetImageTopography(QImage());
  FinishConstruction();
}

// Defined here because destroying the unique_ptr needs the complete Ui::FrameOrthokN, which the
// generated form header included above provides.
TFrameOrthokN::~TFrameOrthokN() = default;

// The leading :: reaches the free function; without it the name would resolve to this member,
// which takes one argument.
void TFrameOrthokN::RefreshDiaZOControls(bool ForceReset) { ::RefreshDiaZOControls(DiaZO, FrameEye(), ForceReset); }

// The two headings of the steep meridian are shared by the three rows, so they stay while at least
// one row shows its toric editors. Call this after a ShowToric on any row, or the headings no
// longer match the editors.
void TFrameOrthokN::ShowToricCaptions() {
  const bool any = Results1.ToricShown() || Results2.ToricShown() || Results.ToricShown();
  FUi->LabelHeadCZs->setVisible(any);
  FUi->LabelHeadPZs->setVisible(any);
}

void TFrameOrthokN::OnWarningOrder(const std::string& Text) {
  // The order carries the advice's translation key (a text without one is shown as it is), so the advice
  // follows a language change. Advice, not an error: the label's own text colour.
  SetCaption(LabelResultAdvice, Text);
  // An empty sheet takes away a colour left by SetAdviceResultText.
  SetStyleSheetIfChanged(LabelResultAdvice, QString());
}

// QColor::name() gives the colour as #rrggbb without its alpha: 0xFFFF0000 becomes "color:
// #ff0000;". The colour stays until the next call or until OnWarningOrder clears it.
void TFrameOrthokN::SetAdviceResultText(const QString& Text, std::uint32_t Color) {
  SetCaption(LabelResultAdvice, Text.toStdString());
  SetStyleSheetIfChanged(LabelResultAdvice, QStringLiteral("color: %1;").arg(QColor::fromRgba(Color).name()));
}

// --- slots

void TFrameOrthokN::SetModel(TModel Value) {
  TFrameLens::SetModel(Value);
  for (const TOrthokResultRow* r : {&Results, &Results1, &Results2}) r->ShowModel(Value);
  DiaZO.ShowModel(Value);
}

void TFrameOrthokN::SetEnabled(bool Value) {
  TFrameLens::SetEnabled(Value);
  // A topography is deleted only when there is one; with myopia control the optic zones are the computation's.
  ButtonDeleteTopography->setEnabled(Value && ImageTopoDiff->Tag() == 1);
  DiaZO.SetEnabled(Value);
}

// The tag of the picture records whether a topography is shown, 1 or 0, and SetEnabled relies on
// it to decide on the delete button. Picture, click handler, tag and button therefore change
// together here; a null image brings back the empty state.
void TFrameOrthokN::SetImageTopography(const QImage& Value) {
  if (!Value.isNull()) {
    // A deep copy, so the picture keeps its own pixels whatever happens to the caller's buffer.
    ImageTopoDiff->SetImage(Value.copy());
    MakePictureClickable(ImageTopoDiff, [this] { ImageTopoDiffClick(); });
    ImageTopoDiff->SetTag(1);
    // A track shown read-only keeps its topography.
    ButtonDeleteTopography->setEnabled(GetEnabled());
  } else {
    ImageTopoDiff->SetImage(QImage());
    ResetPictureClickable(ImageTopoDiff);
    ImageTopoDiff->SetTag(0);
    ButtonDeleteTopography->setEnabled(false);
  }
}

bool TFrameOrthokN::GetRoundResults() { return CheckBoxRoundResults->isChecked(); }
void TFrameOrthokN::SetRoundResults(bool Value) {
  // A value set by code must not run the toggled handler, which would store the frame's controls
  // in the eye.
  QSignalBlocker block(CheckBoxRoundResults);
  CheckBoxRoundResults->setChecked(Value);
}

float TFrameOrthokN::GetFluoAnalysis(const std::string& Name) { return FluoTracks.ByName(Name)->Value(); }
// A value shown from the eye is no change of the practitioner: the change handler would write the frame's other
// controls, not yet filled, into the eye (the optic-zone adjustments among them).
void TFrameOrthokN::SetFluoAnalysis(const std::string& Name, float Value) {
  TFloatTrackBar* t = FluoTracks.ByName(Name);
  {
    QSignalBlocker block(t);
    t->SetValue(Value);
  }
  // The blocked signals also kept the value label from following, so it is refreshed by hand.
  OnTrackBarTracking(t);
}

// The suggestion is kept as a string in the frame; it is displayed by the fluorescein analysis
// dialog.
std::string TFrameOrthokN::GetSuggestionGeometry() { return FSuggestionGeometry; }
void TFrameOrthokN::SetSuggestionGeometry(const std::string& Value) {
  FSuggestionGeometry = Value;
  SetSuggestionGeometryColor();
}

void TFrameOrthokN::SetSuggestionGeometryColor() {
  // The colour depends on the geometry radios as well as on the text. With the toric geometry
  // suggested, it is black when the toric radio is checked and red when the spherical one or
  // neither is. After a silent change of the radios this has to be called again, as FillFrame
  // does.
  const std::uint32_t color = SuggestionGeometryColor(FSuggestionGeometry, RadioButtonGeometrySpheric->isChecked(),
                                                      RadioButtonGeometryToric->isChecked());
  if (FDialogs) FDialogs->ShowAnalyseFluoSuggestion(FSuggestionGeometry, color);
}

// Moves the track without its handlers, so neither the label nor the eye follows; a caller that
// needs them calls OnTrackBarChange afterwards.
void TFrameOrthokN::SetTrack(TFloatTrackBar* Track, float Value) {
  QSignalBlocker block(Track);
  Track->SetValue(Value);
}

// Sets the named menisci of the analysis dialog to one value; NaN empties them.
void TFrameOrthokN::SetMenisci(std::initializer_list<const char*> Names, float Value) {
  if (!FDialogs) return;
  for (const char* n : Names) FDialogs->SetAnalyseFluoTearsMeniscus(n, Value);
}

// The view is worked out once from the eye, then shown from top to bottom. The order matters: the
// optic zones and the geometry radios must be filled before the spherical mode is applied, because
// that step runs the change handler, which stores them in the eye.
void TFrameOrthokN::FillFrame() {
  TFrameLens::FillFrame();
  TEyeData* eye = FrameEye();
  if (!eye) return;
  bool maker = false;
  // If the services fail to answer, the frame is filled as for an ordinary user rather than not at
  // all.
  try {
    maker = AskMakerMode();
  } catch (const std::exception&) {
    maker = false;
  }
  const TOrthokFollowUpView view = OrthokFollowUpView(*eye, maker);
  RadioButtonCtrlSpheric2->setVisible(view.CtrlSpheric2Visible);
  ButtonAnalyseFluo->hide();
  if (FDialogs)
    for (std::size_t i = 0; i < TopographyAnalysisQuestions.size(); ++i)
      FDialogs->SetWizardAnswer(std::string(TopographyAnalysisQuestions[i]), view.WizardAnswers[i]);
  // The diameter is optional: the button shows it with its unit, or a question mark when the view
  // has none.
  ButtonEditDiameter->setText(view.Diameter
                                  ? QString::fromStdString(FloatToText2(*view.Diameter)) + QStringLiteral(" mm")
                                  : QStringLiteral("?"));
  // Checked silently, as the mode comes from the eye and has no need to be stored again.
  CheckGroupTag(FCtrlSpheric, view.FluoCalculusMode);
  DiaZO.ShowMyopiaControl(view.MyopiaControl);
  RefreshDiaZOControls(false);
  CheckGroupTag(FResultChoice, view.SelectedResults);
  Results1.ShowToric(view.ToricResults1);
  SetGeometryRadios(RadioButtonGeometrySpheric, RadioButtonGeometryToric, view.Geometry2);
  Results2.ShowToric(view.ToricResults2);
  if (FDialogs) FDialogs->SetAnalyseFluoGeometry(view.Geometry2);
  SetSuggestionGeometryColor();
  LabelFluoImage->hide();
  LayoutCtrlSpheric->hide();
  // The radio is checked without signals, so its handler is called by hand. This stores mode 1 in
  // the eye and goes through FrameValueChange, which makes it the one place where filling the
  // frame writes the calculation mode.
  if (view.ApplySphericMode) {
    CheckGroupTag(FCtrlSpheric, 1);
    OnCtrlSphericChange(RadioButtonCtrlSpheric1);
  }
  RadioButtonResultTopo->setVisible(view.TopoResultsSelectable);
  RadioButtonResultFluo->setVisible(view.FluoResultsSelectable);
  RadioButtonResultFusion->setVisible(view.MergedResultsSelectable);
  Results.ShowToric(view.ToricResults);
  LayoutAnalyseTopo->setVisible(view.TopoAnalysisVisible);
  LayoutAnalysisFluo->setVisible(view.FluoAnalysisVisible);
  ButtonImportTopography->setVisible(view.ImportTopographyVisible);
  {
    QSignalBlocker m(RadioButtonControlMorning), a(RadioButtonControlAfternoon);
    // With exclusivity lifted, both radios can end up unchecked when the view gives neither hour.
    FControlHour->setExclusive(false);
    RadioButtonControlMorning->setChecked(view.ControlMorning);
    RadioButtonControlAfternoon->setChecked(view.ControlAfternoon);
    FControlHour->setExclusive(true);
  }
  // Comes last, once the three rows have been told whether they are toric.
  ShowToricCaptions();
}

// --- the frame's value change

void TFrameOrthokN::FrameValueChange(QObject* Sender) {
  // A toggle reaches this handler from both radios of a pair. The one that was unchecked is
  // dropped here, so the change is handled once.
  if (auto* radio = qobject_cast<QRadioButton*>(Sender); radio && !radio->isChecked()) return;
  const TScrollKept kept(*this);
  TEyeData* eye = FrameEye();
  if (eye) {
    // Moving a peripheral track makes the peripheral menisci of the dialog out of date, so they
    // are emptied; the central one is kept.
    if (Sender == FluoTracks.PeripheralFlat || Sender == FluoTracks.PeripheralSteep)
      SetMenisci({"R1", "R1s", "R3", "R3s"}, NaNf);
    // The calculation mode whose radio is the sender; the check-up time and every other change keep the
    // geometry the practitioner chose.
    int mode = -1;
    if (Sender == RadioButtonControlMorning || Sender == RadioButtonControlAfternoon)
      StoreControlHour(*eye, OtherEye(), !RadioButtonControlMorning->isChecked());
    else if (Sender == RadioButtonCtrlSpheric3 || Sender == RadioButtonCtrlSpheric2 ||
             Sender == RadioButtonCtrlSpheric1)
      mode = FCtrlSpheric->id(static_cast<QRadioButton*>(Sender));
    int g = -1;
    // When the mode yields a pattern, its two peripheral values go to the tracks and its geometry
    // is the one stored; otherwise the radios give the geometry. For example, with no pattern and
    // the toric radio checked, g is 0, and with neither radio checked it is -1.
    if (const std::optional<TFluoCalculus> pattern = ApplyFluoCalculusMode(*eye, mode)) {
      TFrameChangesHeld held(*this);
      SetTrack(FluoTracks.PeripheralFlat, pattern->PeripheralFlat);
      SetTrack(FluoTracks.PeripheralSteep, pattern->PeripheralSteep);
      g = pattern->Geometry;
    } else {
      g = GeometryOfRadios(RadioButtonGeometrySpheric, RadioButtonGeometryToric);
    }
    eye->SetDataInteger("Geometry2", g);
    // Only the topography button brings the wizard's answers into the eye. The resulting diameter
    // is worked out from "old_diameter", NaN when there is none, and written under all three
    // diameter keys so that they agree.
    if (Sender == ButtonAnalyseTopography) {
      if (FDialogs) {
        for (std::string_view q : TopographyAnalysisQuestions)
          eye->SetDataInteger("TopographyAnalysis" + std::string(q), FDialogs->WizardAnswer(std::string(q)));
        const float d = FDialogs->WizardResultingDiameter(eye->GetDataFloat("old_diameter", NaNf));
        for (const char* key : {"diameter", "diameter1", "diameter2"}) eye->SetDataFloat(key, d);
      }
    }
    // The sender is passed on so that the optic zones can tell a change of their own from another
    // control's.
    DiaZO.Store(*eye, Sender);
    Results2.ShowToric(RadioButtonGeometryToric->isChecked());
    ShowToricCaptions();
  }
  // Called after the eye has been updated, and also when there is no eye.
  DoLensValueChange(Sender);
}

// --- track bars

void TFrameOrthokN::OnTrackBarTracking(QObject*) {
  // One label serves three tracks. It shows the central value when that track is visible or when
  // neither peripheral one is; otherwise the steep track comes before the flat one. The sender
  // plays no part, so any caller gets the same text.
  if (FluoTracks.Central->isVisible() ||
      !(FluoTracks.PeripheralSteep->isVisibleTo(this) || FluoTracks.PeripheralFlat->isVisibleTo(this)))
    FluoTracks.LabelValue->setText(FluoTracks.ValueText(FluoTracks.Central));
  else if (FluoTracks.PeripheralSteep->isVisibleTo(this))
    FluoTracks.LabelValue->setText(FluoTracks.ValueText(FluoTracks.PeripheralSteep));
  else
    FluoTracks.LabelValue->setText(FluoTracks.ValueText(FluoTracks.PeripheralFlat));
}

void TFrameOrthokN::OnTrackBarChange(QObject* Sender) {
  OnTrackBarTracking(Sender);
  if (Sender == FluoTracks.Central) {
    TFrameChangesHeld held(*this);
    // The dialog's centre meniscus mirrors the central track; ButtonAnalyseFluoClick brings it
    // back the other way.
    if (FDialogs) FDialogs->SetAnalyseFluoTearsMeniscus("Center", FluoTracks.Central->Value());
  }
  FrameValueChange(Sender);
}

// The mode is stored before FrameValueChange, which then applies it through the sender's tag.
void TFrameOrthokN::OnCtrlSphericChange(QObject* Sender) {
  if (TEyeData* eye = FrameEye()) eye->SetDataInteger("FluoCalculusMode", CheckedTag(FCtrlSpheric));
  FrameValueChange(Sender);
}

void TFrameOrthokN::RadioButtonResultChange(QObject*) {
  TEyeData* eye = FrameEye();
  if (!eye) return;
  // The choice goes into the eye first, because the values, optic zones and geometry shown below
  // are read back from it.
  eye->SelectResults(CheckedTag(FResultChoice));
  Results.ShowValues(*eye);
  {
    // These editors report to FrameValueChange; blocked, they show the zones of the chosen row
    // without storing them as the practitioner's.
    QSignalBlocker f(DiaZO.EditNumericDiameterZOF), s(DiaZO.EditNumericDiameterZOS);
    DiaZO.EditNumericDiameterZOF->SetValue(eye->GetDataFloat("ZOF", NaNf));
    DiaZO.EditNumericDiameterZOS->SetValue(eye->GetDataFloat("ZOS", NaNf));
  }
  Results.ShowToric(eye->GetDataInteger("Geometry", -1) == 0);
  ShowToricCaptions();
  RefreshDiaZOControls(false);
}

// --- picture

void TFrameOrthokN::ImageFluoClick(QObject* Sender) {
  auto* picture = qobject_cast<QWidget*>(Sender);
  if (!picture) return;
  // The base handler runs first; the clicked point is read only after it.
  TFrameLens::ImageFluoClick(Sender);
  // The region is looked up as spherical only when both the geometry and the first calculation
  // mode say so; a spherical lens in mode 2 or 3 is looked up as not spherical.
  const bool spheric = RadioButtonGeometrySpheric->isChecked() && RadioButtonCtrlSpheric1->isChecked();
  FluoTracks.ShowRegion(FluoRegionOfClick(PtPolar().y(), picture->width(), spheric, FluoChartAxe()));
}

void TFrameOrthokN::ImageTopoDiffClick() {
  if (ImageTopoDiff->Image().isNull()) return;
  TEyeData* eye = FrameEye();
  // An axis of -1 is passed when there is no eye.
  TFormViewTopography::Execute(ImageTopoDiff->Image(), TrKey("TopographyName"), eye ? eye->KeraAxe : -1);
}

// --- buttons

void TFrameOrthokN::ButtonAnalyseTopographyClick() {
  if (FDialogs) FDialogs->ShowTopographyWizard();
  // This sender makes FrameValueChange read the wizard's answers, so the wizard has to be shown
  // before.
  FrameValueChange(ButtonAnalyseTopography);
}

void TFrameOrthokN::ButtonAnalyseFluoClick() {
  if (FDialogs) FDialogs->ShowAnalyseFluo();
  {
    TFrameChangesHeld held(*this);
    const float center = FDialogs ? FDialogs->AnalyseFluoTearsMeniscus("Center") : NaNf;
    // The centre comes back from the dialog; NaN, meaning no value or no dialogs, leaves the track
    // where it was. Frame changes are held meanwhile, and the single report follows once they are
    // restored.
    if (!std::isnan(center)) FluoTracks.Central->SetValue(center);
  }
  FrameValueChange(ButtonAnalyseFluo);
}

void TFrameOrthokN::ButtonEditDiameterClick() {
  {
    TFormAdjustDiameter dialog(this);
    // The dialog gets its eye before its step lists are filled. Its scope ends before
    // FrameValueChange, so it is already destroyed when the change is reported.
    dialog.SetEyeSource(EyeSource());
    dialog.FrameOrthokNDiameter()->FillStepCombos();
    if (FDialogs)
      FDialogs->ExecAdjustDiameter(dialog);
    else
      dialog.exec();
  }
  FrameValueChange(ButtonEditDiameter);
}

void TFrameOrthokN::ButtonImportTopographyClick() { DoImportTopography(ButtonImportTopography); }

void TFrameOrthokN::ButtonDeleteTopographyClick() {
  try {
    DoDeleteTopography(ButtonDeleteTopography);
  } catch (const EAbort&) {
    return;
  } catch (const std::exception& e) {
    ShowError(e.what(), &e);
    return;
  }
  // The picture is emptied only after the deletion has succeeded, and before the change is
  // reported.
  SetImageTopography(QImage());
  FrameValueChange(ButtonDeleteTopography);
}

void TFrameOrthokN::ButtonOtherInformationsClick() {
  TEyeData* eye = FrameEye();
  if (!eye) return;
  TOtherInformationsAnswers answers{eye->GetDataInteger("BioMobility", -1),
                                    eye->GetDataInteger("BioCornealSegment", -1),
                                    eye->GetDataInteger("BioCornealStaining", -1)};
  // Without dialogs, or when the dialog is not confirmed, the eye keeps its three answers.
  if (!FDialogs || !FDialogs->ShowOtherInformations(answers)) return;
  eye->SetDataInteger("BioMobility", answers.Mobility);
  eye->SetDataInteger("BioCornealSegment", answers.CornealSegment);
  eye->SetDataInteger("BioCornealStaining", answers.CornealStaining);
  const TScrollKept kept(*this);
  {
    TFrameChangesHeld held(*this);
    // The mobility answer may move a peripheral track. SetTrack is silent, so OnTrackBarChange is
    // called to refresh the label, empty the menisci and store the change; a track without a new
    // value is left alone.
    for (TFloatTrackBar* t : {FluoTracks.PeripheralFlat, FluoTracks.PeripheralSteep})
      if (const std::optional<float> o = MobilityTrackValue(t->Value(), answers.Mobility)) {
        SetTrack(t, *o);
        OnTrackBarChange(t);
      }
  }
  // Reported after the hold has ended, with the answers and the tracks already in place.
  FrameValueChange(ButtonOtherInformations);
}
