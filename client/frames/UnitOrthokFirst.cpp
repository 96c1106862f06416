#include "UnitOrthokFirst.h"

#include "EditNumerique.h"
#include "FrameForm.h"
#include "OrthokFollowUpRules.h"
#include "UnitCaptions.h"
#include "UnitClientServices.h"
#include "UnitEyeData.h"
#include "UnitLens.h"
#include "UnitMath.h"
#include "UnitTranslations.h"
#include "ui_UnitOrthokFirst.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include <cmath>

namespace {

constexpr float NaNf = std::numeric_limits<float>::quiet_NaN();

bool AskMakerMode() { return HasClientServices() && ClientServices().AdvisorType() == TAdvisorType::atOstrevane; }

// The change flow fills the frame at every keystroke: the same text set again would only cost its layout and lose
// the cursor and a selection the practitioner made in it.
void ShowText(QLineEdit* Edit, const QString& Text) {
  if (Edit->text() != Text) Edit->setText(Text);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------

std::uint32_t SuggestionGeometryColor(const std::string& Suggestion, bool SphericChecked, bool ToricChecked) {
  const bool wrong = (Suggestion == TranslateConstant("Spheric") && !SphericChecked) ||
                     (Suggestion == TranslateConstant("Toric") && !ToricChecked);
  return wrong ? 0xFFFF0000u : 0xFF000000u;
}

int GeometryOfRadios(const QRadioButton* Spheric, const QRadioButton* Toric) {
  if (Spheric->isChecked()) return 1;
  if (Toric->isChecked()) return 0;
  return -1;
}

void SetGeometryRadios(QRadioButton* Spheric, QRadioButton* Toric, int Geometry) {
  if (Spheric->isChecked() == (Geometry == 1) && Toric->isChecked() == (Geometry == 0)) return;
  QSignalBlocker s(Spheric), t(Toric);
  QButtonGroup* group = Spheric->group();
  // A group lets no radio go unchecked while it is exclusive.
  if (group) group->setExclusive(false);
  Spheric->setChecked(Geometry == 1);
  Toric->setChecked(Geometry == 0);
  if (group) group->setExclusive(true);
}

// ---------------------------------------------------------------------------------------------------------

TFrameOrthokFirst::TFrameOrthokFirst(QWidget* AOwner)
    : TFrameLens(AOwner), FUi(std::make_unique<Ui::FrameOrthokFirst>()) {
  // The computed lens comes first in the Tab order: its editors are made before the form's controls, then take
  // their places in the form's grid (a move within the window keeps the order).
  Results = TOrthokResultRow::Build(this, QString(), "LabelM_A", {"M", "CZ", "PZ", "A", "CZs", "PZs"});
  SetupFrameForm(*this, *FUi);
  // M first: the columns read M, K, P, C, the steep meridian's parameters under K and P.
  QGridLayout* grid = FUi->GridResults;
  grid->addWidget(Results.LabelM, 0, 0);
  grid->addWidget(Results.M, 1, 0);
  grid->addWidget(Results.CZ, 1, 1);
  grid->addWidget(Results.CZs, 2, 1);
  grid->addWidget(Results.PZ, 1, 2);
  grid->addWidget(Results.PZs, 2, 2);
  grid->addWidget(Results.A, 1, 3);
  EditNumericDiameterA = FUi->EditNumericDiameterA;
  EditNumericDiameterA->SetUnit(QStringLiteral("mm"));
  // The form puts the box under the diameter: beside it the row is wider than the lens area of the smallest main
  // window.
  CheckBoxRoundResults = FUi->CheckBoxRoundResults;

  RadioButtonGeometrySpheric = FUi->RadioButtonGeometrySpheric;
  RadioButtonGeometryToric = FUi->RadioButtonGeometryToric;
  FGeometry = FUi->geometry;
  // The form puts the suggestion on a line of its own: beside the choice it is wider than the lens area of the
  // smallest window.
  EditSuggestionGeometry = FUi->EditSuggestionGeometry;
  // Wide enough for the longer of the two geometries.
  EditSuggestionGeometry->setMinimumWidth(EditSuggestionGeometry->fontMetrics().averageCharWidth() * 11);
  EditNumericSuggestionFleche = FUi->EditNumericSuggestionFleche;
  EditNumericSuggestionFleche->SetUnit(QString::fromUtf8("µm"));

  DiaZO = TDiaZOControls::Build(this, FUi->DiaZOArea);
  ButtonAdjustCalc = FUi->ButtonAdjustCalc;
  MarkShowsValues(ButtonAdjustCalc);
  // The adjustment is reached after the optic zones, as it is shown under them.
  setTabOrder(DiaZO.EditNumericDiameterZOS, ButtonAdjustCalc);

  Fluo = BuildFluoArea(this, QStringLiteral("ChartA"));
  FUi->FluoArea->addWidget(Fluo.Area);

  for (TEditNumeric* e : {EditNumericDiameterA, DiaZO.EditNumericDiameterZOF, DiaZO.EditNumericDiameterZOS})
    connect(e, &TEditNumeric::Change, this, [this, e] { OnValueChange(e); });
  // Only the radio that becomes checked counts: a switch toggles both.
  for (QRadioButton* r : {RadioButtonGeometrySpheric, RadioButtonGeometryToric})
    connect(r, &QRadioButton::toggled, this, [this, r](bool On) {
      if (On) OnValueChange(r);
    });
  for (QCheckBox* c : {CheckBoxRoundResults, DiaZO.CheckBoxMyopia})
    connect(c, &QCheckBox::toggled, this, [this, c] { OnValueChange(c); });
  connect(ButtonAdjustCalc, &QPushButton::clicked, this, [this] { ButtonAdjustCalcClick(); });

  // The prism stabilisation is the maker's staff's only.
  bool maker = false;
  try {
    maker = AskMakerMode();
  } catch (const std::exception&) {
    maker = false;
  }
  FPrismVisible = maker;
  ShowToricFields();
  FinishConstruction();
}

TFrameOrthokFirst::~TFrameOrthokFirst() = default;

void TFrameOrthokFirst::RefreshDiaZOControls(bool ForceReset) { ::RefreshDiaZOControls(DiaZO, FrameEye(), ForceReset); }

void TFrameOrthokFirst::ShowToricFields() { Results.ShowToric(RadioButtonGeometryToric->isChecked()); }

void TFrameOrthokFirst::OnValueChange(QObject* Sender) {
  const TScrollKept kept(*this);
  if (TEyeData* eye = FrameEye()) {
    eye->SetDataInteger("Geometry2", GeometryOfRadios(RadioButtonGeometrySpheric, RadioButtonGeometryToric));
    eye->SetDataFloat("diameter2", EditNumericDiameterA->Value());
    DiaZO.Store(*eye, Sender);
  }
  ShowToricFields();
  SetSuggestionGeometryColor();
  TFrameLens::OnValueChange(Sender);
}

void TFrameOrthokFirst::SetModel(TModel Value) {
  TFrameLens::SetModel(Value);
  Results.ShowModel(Value);
  DiaZO.ShowModel(Value);
}

void TFrameOrthokFirst::SetEnabled(bool Value) {
  TFrameLens::SetEnabled(Value);
  DiaZO.SetEnabled(Value);
}

bool TFrameOrthokFirst::GetRoundResults() { return CheckBoxRoundResults->isChecked(); }

void TFrameOrthokFirst::SetRoundResults(bool Value) {
  QSignalBlocker block(CheckBoxRoundResults);
  CheckBoxRoundResults->setChecked(Value);
}

float TFrameOrthokFirst::GetSuggestionFleche() { return EditNumericSuggestionFleche->Value(); }
void TFrameOrthokFirst::SetSuggestionFleche(float Value) { EditNumericSuggestionFleche->SetValue(Value); }
float TFrameOrthokFirst::GetDiameter() { return EditNumericDiameterA->Value(); }
void TFrameOrthokFirst::SetDiameter(float Value) { EditNumericDiameterA->SetValue(Value); }

std::string TFrameOrthokFirst::GetSuggestionGeometry() { return EditSuggestionGeometry->text().toStdString(); }

void TFrameOrthokFirst::SetSuggestionGeometry(const std::string& Value) {
  ShowText(EditSuggestionGeometry, QString::fromStdString(Value));
  SetSuggestionGeometryColor();
}

void TFrameOrthokFirst::SetSuggestionGeometryColor() {
  // The change flow asks at every keystroke, mostly with nothing changed: the translations are looked up only
  // when the text, a radio or the language did.
  TSuggestionColored now{EditSuggestionGeometry->text(), RadioButtonGeometrySpheric->isChecked(),
                         RadioButtonGeometryToric->isChecked(), TranslationLanguage()};
  if (now == FSuggestionColored) return;
  FSuggestionColored = std::move(now);
  const QColor c = QColor::fromRgba(SuggestionGeometryColor(FSuggestionColored.Text.toStdString(),
                                                            FSuggestionColored.Spheric, FSuggestionColored.Toric));
  // Through the palette: a style sheet is parsed and polished again at each change of colour.
  QPalette p = EditSuggestionGeometry->palette();
  if (p.isBrushSet(QPalette::Active, QPalette::Text) && p.color(QPalette::Active, QPalette::Text) == c &&
      p.color(QPalette::Inactive, QPalette::Text) == c && p.color(QPalette::Disabled, QPalette::Text) == c)
    return;
  p.setColor(QPalette::Text, c);
  EditSuggestionGeometry->setPalette(p);
}

void TFrameOrthokFirst::FillFrame() {
  TFrameLens::FillFrame();
  TEyeData* eye = FrameEye();
  if (!eye) return;
  SetGeometryRadios(RadioButtonGeometrySpheric, RadioButtonGeometryToric, eye->GetDataInteger("Geometry2", -1));
  ShowToricFields();
  ShowText(EditSuggestionGeometry, QString::fromStdString(eye->GetDataText("SuggestionGeometry2", "")));
  EditNumericSuggestionFleche->SetValue(eye->GetDataFloat("SuggestionFleche2", NaNf));
  SetSuggestionGeometryColor();
  DiaZO.ShowMyopiaControl(eye->GetDataInteger("MyopiaControl", 0) != 0);
  RefreshDiaZOControls(false);
  EditNumericDiameterA->SetValue(eye->GetDataFloat("diameter2", NaNf));
  Fluo.Area->setVisible(eye->IsFLuoEnabled());
}

void TFrameOrthokFirst::SetLensDialogs(ILensFrameDialogs* Dialogs) {
  TFrameLens::SetLensDialogs(Dialogs);
  if (Dialogs) Dialogs->SetAdjustCalcPrismVisible(FPrismVisible);
}

void TFrameOrthokFirst::ButtonAdjustCalcClick() {
  if (ILensFrameDialogs* d = LensDialogs()) d->ShowAdjustCalc(*this);
  OnValueChange(ButtonAdjustCalc);
}
