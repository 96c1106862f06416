/*
 * Builds the lens parameter editors and runs the first-lens frame that hosts them. An edit goes
 * through OnValueChange to the base frame, and then the profile combo is matched to the addition;
 * a choice in that combo travels the other way, writing EditAdd and calling OnValueChange. EditAdd
 * holds the addition in both cases, while the combo only shows the profile it falls into.
 * SetParametersSettings adapts the frame to a model and decides whether the editor or the combo is
 * visible. The flag FEnableComboboxAdd keeps the two directions from triggering each other.
 */
#include "UnitRigidFlexibleFirst.h"

#include "EditNumerique.h"
#include "FrameForm.h"
#include "UnitCaptions.h"
#include "UnitClientServices.h"
#include "UnitComboboxHelper.h"
#include "UnitEyeData.h"
#include "UnitLens.h"
#include "UnitMath.h"
#include "UnitWidgetSinks.h"
#include "ui_UnitRigidFlexibleFirst.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr float NaNf = std::numeric_limits<float>::quiet_NaN();

// The bounds start out wide, at -1000 and 1000, until the catalog narrows them for a model. Since
// they differ, EnableEditableOnly would treat an editor that was never narrowed as editable.
TEditNumeric* MakeEditor(QWidget* Parent, const char* Name, int Decimals) {
  auto* e = new TEditNumeric(Parent);
  e->setObjectName(QString::fromLatin1(Name));
  e->SetDecimals(Decimals);
  e->SetLowMaxBound(-1000);
  e->SetLowMinBound(-1000);
  e->SetHighMinBound(1000);
  e->SetHighMaxBound(1000);
  e->setMaximumWidth(80);
  return e;
}

// NaN is never within a bound here: an addition not entered selects no profile.
bool AtMost(float Value, float Bound) { return !std::isnan(Value) && LessOrEqualEps(Value, Bound); }

}  // namespace

// Tag 0 means no addition was entered. For lmW5T and lmW5TT, 1.5 gives tag 1, 2.0 gives tag 2 and
// 2.5 gives tag 3, or tag 2 when the combo has just two items and so no third profile to pick. For
// other models the only limit is 1.75, and ItemCount plays no part.
int FirstLensAdditionTag(TModel Model, float Add, int ItemCount) {
  if (std::isnan(Add)) return 0;
  if (Model == lmW5T || Model == lmW5TT) {
    if (AtMost(Add, 1.5f)) return 1;
    if (AtMost(Add, 2.25f) || ItemCount == 2) return 2;
    return 3;
  }
  return AtMost(Add, 1.75f) ? 1 : 2;
}

// Unlike FirstLensAdditionTag, this gives an addition up to 0.5 tag 0, the same as one not
// entered, and it uses the same limits for every model: 1.0 gives 1, 2.0 gives 2, and 3.0 gives 3,
// or 2 with two items.
int FollowUpAdditionTag(float Add, int ItemCount) {
  if (std::isnan(Add) || AtMost(Add, 0.5f)) return 0;
  if (AtMost(Add, 1.5f)) return 1;
  if (AtMost(Add, 2.25f) || ItemCount == 2) return 2;
  return 3;
}

// The tag itself serves as the addition, which keeps the choice stable on the way back: tag 2
// writes 2.0, and FirstLensAdditionTag turns 2.0 into tag 2 for every model. If the limits there
// move, check that this round trip still holds. A tag outside 0 to 3 gives NaN, meaning not
// entered.
float AdditionOfProfileTag(int Tag) { return Tag >= 0 && Tag <= 3 ? float(Tag) : NaNf; }

bool FrameMakerMode() {
  try {
    return HasClientServices() && ClientServices().AdvisorType() == TAdvisorType::atOstrevane;
  } catch (const std::exception&) {
    // Without an answer the frame keeps to what every user may do.
    return false;
  }
}

// The struct only holds pointers; the widgets belong to their Qt parents, so copying or returning
// it by value creates no second set. ComboBoxAdd is created only when WithComboAdd is true, so
// code shared between both kinds has to test it for null.
TLensParameters TLensParameters::Build(QWidget* Parent, bool WithComboAdd) {
  TLensParameters p;
  p.FlowLayoutParameters = new QWidget(Parent);
  // Its editors keep the states the catalog gave them (a parameter the catalog fixes stays disabled).
  MarkInputGroup(p.FlowLayoutParameters);
  p.FlowLayoutParameters->setObjectName(QStringLiteral("FlowLayoutParameters"));
  auto* row = new QHBoxLayout(p.FlowLayoutParameters);
  row->setContentsMargins(0, 0, 0, 0);
  struct TDef {
    const char* Layout;
    const char* Editor;
    const char* Caption;  // a symbol, or the translation key of a word
    bool Translated;
    int Decimals;
    const char* Unit;
  };
  // The order of the rows matters: the editors are assigned to their named members by index
  // further down, Layouts uses the same index, and row 7 is the one that receives the profile
  // combo.
  const TDef defs[8] = {{"Layoutr0", "Editr0", "r0", false, 2, "mm"},
                        {"LayoutRp0", "Editrp0", "r'0", false, 2, "mm"},
                        {"LayoutAxeInt", "Editaxeint", "LensAxeInt", true, 0, "°"},
                        {"LayoutDiameter", "EditDiameter", "Ø", false, 2, "mm"},
                        {"LayoutSphere", "EditSphere", "LensSphere", true, 2, "D"},
                        {"LayoutCylinder", "EditCylinder", "LensCylinder", true, 2, "D"},
                        {"LayoutAxeExt", "Editaxeext", "LensAxeExt", true, 0, "°"},
                        {"LayoutAdd", "EditAdd", "add", false, 2, "D"}};
  std::array<TEditNumeric*, 8> editors{};
  for (int i = 0; i < 8; ++i) {
    auto* layout = new QWidget(p.FlowLayoutParameters);
    layout->setObjectName(QString::fromLatin1(defs[i].Layout));
    auto* box = new QVBoxLayout(layout);
    box->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(layout);
    // Dropping the four letters of "Edit" derives the caption's name from the editor's, so
    // "EditSphere" gives "LabelSphere". An editor name with another prefix would be cut wrongly.
    caption->setObjectName(QStringLiteral("Label") + QString::fromLatin1(defs[i].Editor).mid(4));
    if (defs[i].Translated)
      SetCaption(caption, defs[i].Caption);
    else
      caption->setText(QString::fromUtf8(defs[i].Caption));
    box->addWidget(caption);
    editors[std::size_t(i)] = MakeEditor(layout, defs[i].Editor, defs[i].Decimals);
    editors[std::size_t(i)]->SetUnit(QString::fromUtf8(defs[i].Unit));
    box->addWidget(editors[std::size_t(i)]);
    if (i == 7 && WithComboAdd) {
      p.ComboBoxAdd = new QComboBox(layout);
      p.ComboBoxAdd->setObjectName(QStringLiteral("ComboBoxAdd"));
      p.ComboBoxAdd->setMinimumWidth(80);
      box->addWidget(p.ComboBoxAdd);
    }
    box->addStretch(1);
    p.Layouts[std::size_t(i)] = layout;
    row->addWidget(layout);
  }
  row->addStretch(1);
  p.Editr0 = editors[0];
  p.Editrp0 = editors[1];
  p.Editaxeint = editors[2];
  p.EditDiameter = editors[3];
  p.EditSphere = editors[4];
  p.EditCylinder = editors[5];
  p.Editaxeext = editors[6];
  p.EditAdd = editors[7];
  p.Editaxeint->SetHighMaxBound(180);
  p.Editaxeint->SetLowMaxBound(0);
  p.Editaxeext->SetHighMaxBound(180);
  p.Editaxeext->SetLowMaxBound(0);

  p.ButtonOptionalParameters = new QPushButton(Parent);
  MarkShowsValues(p.ButtonOptionalParameters);
  SetCaption(p.ButtonOptionalParameters, "ButtonOptionalParameters");
  p.ButtonOptionalParameters->setObjectName(QStringLiteral("ButtonOptionalParameters"));
  p.ButtonReinit = new QPushButton(Parent);
  SetCaption(p.ButtonReinit, "ButtonReinit");
  p.ButtonReinit->setObjectName(QStringLiteral("ButtonReinit"));

  p.LayoutExpectedRefra = new QWidget(Parent);
  p.LayoutExpectedRefra->setObjectName(QStringLiteral("LayoutExpectedRefra"));
  auto* expected = new QHBoxLayout(p.LayoutExpectedRefra);
  expected->setContentsMargins(0, 0, 0, 0);
  auto* label = new QLabel(p.LayoutExpectedRefra);
  label->setObjectName(QStringLiteral("Label1"));
  SetCaption(label, "LabelExpectedCylinder");
  p.EditExpectedRefraSph = MakeEditor(p.LayoutExpectedRefra, "EditExpectedRefraSph", 2);
  p.EditExpectedRefraCyl = MakeEditor(p.LayoutExpectedRefra, "EditExpectedRefraCyl", 2);
  p.EditExpectedRefraAxe = MakeEditor(p.LayoutExpectedRefra, "EditExpectedRefraAxe", 0);
  for (TEditNumeric* e : {p.EditExpectedRefraSph, p.EditExpectedRefraCyl, p.EditExpectedRefraAxe}) e->setReadOnly(true);
  p.EditExpectedRefraSph->SetUnit(QStringLiteral("D"));
  p.EditExpectedRefraCyl->SetUnit(QStringLiteral("D"));
  p.EditExpectedRefraAxe->SetUnit(QString::fromUtf8("°"));
  // An explicitly hidden child stays hidden when its parent is shown, so making
  // LayoutExpectedRefra visible reveals the cylinder and axis but not the sphere.
  p.EditExpectedRefraSph->hide();
  expected->addWidget(label);
  expected->addWidget(p.EditExpectedRefraSph);
  expected->addWidget(p.EditExpectedRefraCyl);
  expected->addWidget(p.EditExpectedRefraAxe);
  expected->addStretch(1);
  return p;
}

void TLensParameters::Place(QBoxLayout* Column) const {
  Column->addWidget(FlowLayoutParameters);
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(ButtonReinit);
  buttons->addWidget(ButtonOptionalParameters);
  buttons->addStretch(1);
  Column->addLayout(buttons);
  Column->addWidget(LayoutExpectedRefra);
}

void TLensParameters::ApplyCatalog(TModel Model, bool Maker) const {
  TFrameLayout layout(FlowLayoutParameters);
  LensCatalog.GetLens(Model).RefreshMainParametersInterface(layout);
  // Which parameters are fixed is known only now that the catalog has bounded the editors.
  EnableEditableOnly(Maker);
}

// An editor whose two bounds coincide has one possible value and is disabled: 9.6 and 9.6 lock it,
// 9.0 and 10.0 leave it open. A NaN bound also disables it, because the comparison is then false.
// In maker mode the states are left untouched.
void TLensParameters::EnableEditableOnly(bool Maker) const {
  if (Maker) return;
  for (TEditNumeric* e : Editors()) e->setEnabled(std::fabs(e->LowMinBound() - e->HighMinBound()) > 0.0f);
}

QList<QWidget*> TLensParameters::ParameterTabOrder() const {
  QList<QWidget*> list;
  for (TEditNumeric* e : Editors()) list.append(e);
  if (ComboBoxAdd) list.append(ComboBoxAdd);
  return list;
}

// ---------------------------------------------------------------------------------------------------------

TFrameRigidFlexibleFirst::TFrameRigidFlexibleFirst(QWidget* AOwner)
    : TFrameLens(AOwner), FUi(std::make_unique<Ui::FrameRigidFlexibleFirst>()) {
  // The form has to be set up first, since the fluo area and the parameter column are placed into
  // its layouts. The signals are connected only after Build has created the widgets.
  SetupFrameForm(*this, *FUi);
  const TFluoArea fluo = BuildFluoArea(this, QStringLiteral("Chart"), 248, QStringLiteral("RectangleBackgroungFluo"));
  LayoutFluo = fluo.Area;
  RectangleBackgroungFluo = fluo.Background;
  Chart = fluo.Chart;
  FUi->FluoArea->addWidget(LayoutFluo);
  LayoutResults = FUi->LayoutResults;
  P = TLensParameters::Build(LayoutResults, true);
  P.Place(FUi->ParametersColumn);

  for (TEditNumeric* e : P.Editors()) connect(e, &TEditNumeric::Change, this, [this, e] { OnValueChange(e); });
  connect(P.ComboBoxAdd, &QComboBox::currentIndexChanged, this, [this] { ComboBoxAddChange(); });
  connect(P.ButtonOptionalParameters, &QPushButton::clicked, this, [this] { ButtonOptionalParametersClick(); });
  connect(P.ButtonReinit, &QPushButton::clicked, this, [this] { ButtonReinitClick(); });
  for (QWidget* l : P.Layouts) l->show();
  FinishConstruction();
}

TFrameRigidFlexibleFirst::~TFrameRigidFlexibleFirst() = default;

void TFrameRigidFlexibleFirst::OnValueChange(QObject* Sender) {
  const TScrollKept kept(*this);
  // The base handles the change first, so the combo is matched to the addition as it stands
  // afterwards.
  TFrameLens::OnValueChange(Sender);
  SyncComboAdd();
}

void TFrameRigidFlexibleFirst::SyncComboAdd() {
  if (!P.ComboBoxAdd->isVisibleTo(this)) return;
  // setCurrentIndex emits its signal at once. Without the flag, typing 1.25 would select profile
  // 1, and ComboBoxAddChange would then overwrite the typed value with 1.0.
  FEnableComboboxAdd = false;
  const int tag = FirstLensAdditionTag(FSettingsModel, P.EditAdd->Value(), P.ComboBoxAdd->count());
  // No profile of that tag (or tag 0) clears the selection.
  P.ComboBoxAdd->setCurrentIndex(ComboIndexOfTag(P.ComboBoxAdd, tag));
  FEnableComboboxAdd = true;
}

void TFrameRigidFlexibleFirst::ComboBoxAddChange() {
  if (!FEnableComboboxAdd || !P.ComboBoxAdd->isVisibleTo(this)) return;
  const int index = P.ComboBoxAdd->currentIndex();
  // A cleared selection carries no profile, so the addition is kept rather than replaced.
  if (index < 0) return;
  P.EditAdd->SetValue(AdditionOfProfileTag(ComboTagOfIndex(P.ComboBoxAdd, index)));
  OnValueChange(P.EditAdd);
}

// Called again with unchanged settings, this skips the catalog, the combo filling and the tab
// order, but still reapplies visibility and matches the combo to the addition.
void TFrameRigidFlexibleFirst::SetParametersSettings(TModel Model) {
  const bool maker = FrameMakerMode();
  const bool same = SameSettings(Model, maker);
  if (!same) TFrameLens::SetParametersSettings(Model);
  // Has to be set before SyncComboAdd runs below, because the addition limits are picked by this
  // model.
  FSettingsModel = Model;
  const bool soft = LensCatalog.GetType(Model) == 1;
  if (!same) P.ApplyCatalog(Model, maker);
  P.LayoutExpectedRefra->setVisible(!soft && maker);
  // Soft lenses show no chart. Among the others, lmQuorelAS and lmQuorelASTE show it in maker mode
  // only.
  const bool chart = !soft && (maker || (Model != lmQuorelAS && Model != lmQuorelASTE));
  for (QWidget* w :
       std::initializer_list<QWidget*>{Chart, ImageFluo(), ImageOverFluo(), LabelTearMeniscusHeight(), LabelMA()})
    if (w) w->setVisible(chart);
  // The message stays on its dark rectangle even without a picture.
  if (LabelFluoMessage()) LabelFluoMessage()->setVisible(true);
  UpdateFluoBackground();
  // Visibility comes before the sync, which returns early while the combo is hidden. Filling must
  // precede it too, as both the item count and the tag lookup depend on the new list.
  P.ComboBoxAdd->setVisible(soft);
  P.EditAdd->setVisible(!soft);
  if (soft) {
    if (!same) {
      // The combo is already visible here, so the selection made by adding the first item would
      // otherwise reach ComboBoxAddChange and overwrite the addition. The block ends before
      // SyncComboAdd, which relies on its own flag.
      QSignalBlocker block(P.ComboBoxAdd);
      TComboSink sink(P.ComboBoxAdd);
      TEyeData::FillComboboxAdd(Model, sink);
    }
    SyncComboAdd();
  }
  if (same) return;
  SetWidgetTabOrders(
      {LayoutAV(), P.ButtonReinit, P.FlowLayoutParameters, P.ButtonOptionalParameters, P.LayoutExpectedRefra});
  SetWidgetTabOrders(P.ParameterTabOrder());
  SetWidgetTabOrders({P.EditExpectedRefraSph, P.EditExpectedRefraCyl, P.EditExpectedRefraAxe});
}

void TFrameRigidFlexibleFirst::ButtonOptionalParametersClick() {
  if (ILensFrameDialogs* d = LensDialogs()) d->ShowOptionalParameters(*this);
  // Runs even when no dialogs are linked, with the button as the sender instead of an editor.
  OnValueChange(P.ButtonOptionalParameters);
}

// Empties only the diameter and passes that on as an ordinary edit; the other parameters are not
// reset here.
void TFrameRigidFlexibleFirst::ButtonReinitClick() {
  P.EditDiameter->SetValue(NaNf);
  OnValueChange(P.EditDiameter);
}
