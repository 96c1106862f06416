#include "UnitFormWearerImpressions.h"

#include "EditNumerique.h"
#include "UnitCaptions.h"
#include "UnitEyeData.h"
#include "UnitFrameLens.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFormWearerImpressions* FormWearerImpressions = nullptr;

const std::array<TWearerImpression, 14> WearerImpressions = {{
    {"CheckBoxComplainsVP", "CheckBoxComplainsVP", EyeKey::ComplainsVP, false},
    {"EditAddVP", "LabelAddVP", EyeKey::ComplainsVP_Add, true},
    {"CheckBoxComplainsVI", "CheckBoxComplainsVI", EyeKey::ComplainsVI, false},
    {"EditAddVI", "LabelAddVI", EyeKey::ComplainsVI_Add, true},
    {"CheckBoxComplainsVL", "CheckBoxComplainsVL", EyeKey::ComplainsVL, false},
    {"CheckBoxChinLower", "CheckBoxChinLower", EyeKey::ComplainsVL_ChinLower, false},
    {"CheckBoxChinLift", "CheckBoxChinLift", EyeKey::ComplainsVL_ChinLift, false},
    {"CheckBoxChinNone", "CheckBoxChinNone", EyeKey::ComplainsVL_ChinNone, false},
    {"CheckBoxComplainsInstableVision", "CheckBoxComplainsInstableVision", EyeKey::ComplainsInstableVision, false},
    {"CheckBoxComplainsLoss", "CheckBoxComplainsLoss", EyeKey::ComplainsLoss, false},
    {"CheckBoxComplainsComfort", "CheckBoxComplainsComfort", EyeKey::ComplainsComfort, false},
    {"CheckBoxComplainsHalos", "CheckBoxComplainsHalos", EyeKey::ComplainsHalos, false},
    {"CheckBoxComplainsEdges", "CheckBoxComplainsEdges", EyeKey::ComplainsEdges, false},
    {"CheckBoxComplainsWater", "CheckBoxComplainsWater", EyeKey::ComplainsWater, false},
}};

namespace {

QCheckBox* NewCheck(QWidget* parent, const TWearerImpression& row) {
  auto* c = new QCheckBox(parent);
  c->setObjectName(QString::fromLatin1(row.Control));
  SetCaption(c, row.Caption);
  return c;
}

TEditNumeric* NewAdd(QWidget* parent, const char* name) {
  auto* e = new TEditNumeric(parent);
  e->setObjectName(QString::fromLatin1(name));
  e->SetDecimals(2);
  e->SetLowMaxBound(0);
  e->SetLowMinBound(0);
  e->SetHighMaxBound(4);
  e->SetHighMinBound(4);
  e->SetValueStep(0.25f);
  e->setMaximumWidth(80);
  return e;
}

// A sub-layout of an answer: the texts and the editor it reveals.
QWidget* NewAdditional(QWidget* parent, const char* name, const char* caption, TEditNumeric* editor) {
  auto* w = new QWidget(parent);
  w->setObjectName(QString::fromLatin1(name));
  auto* h = new QHBoxLayout(w);
  h->setContentsMargins(24, 0, 0, 0);
  auto* check = new QLabel(w);
  check->setObjectName(QStringLiteral("LabelCheckTranslation"));
  SetCaption(check, "LabelCheckTranslation");
  h->addWidget(check);
  auto* add = new QLabel(w);
  add->setObjectName(QString::fromLatin1(caption));
  SetCaption(add, caption);
  h->addWidget(add);
  editor->setParent(w);
  h->addWidget(editor);
  h->addStretch(1);
  return w;
}

}  // namespace

TFormWearerImpressions::TFormWearerImpressions(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormWearerImpressions"));
  SetCaption(this, "FormWearerImpressions");
  auto* v = new QVBoxLayout(this);
  auto* title = new QLabel(this);
  title->setObjectName(QStringLiteral("LabelComplains"));
  SetCaption(title, "LabelComplains");
  title->setStyleSheet(QStringLiteral("font-weight: bold;"));
  v->addWidget(title);
  const auto& rows = WearerImpressions;
  v->addWidget(NewCheck(this, rows[0]));
  EditAddVP = NewAdd(this, "EditAddVP");
  LayoutAdditionalVP = NewAdditional(this, "LayoutAdditionalVP", "LabelAddVP", EditAddVP);
  v->addWidget(LayoutAdditionalVP);
  v->addWidget(NewCheck(this, rows[2]));
  EditAddVI = NewAdd(this, "EditAddVI");
  LayoutAdditionalVI = NewAdditional(this, "LayoutAdditionalVI", "LabelAddVI", EditAddVI);
  v->addWidget(LayoutAdditionalVI);
  v->addWidget(NewCheck(this, rows[4]));
  LayoutAdditionalVL = new QWidget(this);
  LayoutAdditionalVL->setObjectName(QStringLiteral("LayoutAdditionalVL"));
  auto* vl = new QVBoxLayout(LayoutAdditionalVL);
  vl->setContentsMargins(24, 0, 0, 0);
  for (int i = 5; i <= 7; ++i) vl->addWidget(NewCheck(LayoutAdditionalVL, rows[std::size_t(i)]));
  v->addWidget(LayoutAdditionalVL);
  for (std::size_t i = 8; i < rows.size(); ++i) v->addWidget(NewCheck(this, rows[i]));
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  ButtonSave = new QPushButton(this);
  SetCaption(ButtonSave, "FittingSave");
  ButtonSave->setObjectName(QStringLiteral("ButtonSave"));
  ButtonSave->setDefault(true);
  buttons->addWidget(ButtonSave);
  v->addLayout(buttons);
  connect(ButtonSave, &QPushButton::clicked, this, &QDialog::accept);
  for (QCheckBox* c : findChildren<QCheckBox*>()) connect(c, &QCheckBox::toggled, this, [this] { AnyValueChange(); });
  for (TEditNumeric* e : {EditAddVP, EditAddVI})
    connect(e, &QLineEdit::textChanged, this, [this] { AnyValueChange(); });
  // Tab order along the table.
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) setTabOrder(ControlOf(rows[i]), ControlOf(rows[i + 1]));
  RefreshAdditionalLayouts();
}

QCheckBox* TFormWearerImpressions::CheckBox(const char* Name) const {
  return findChild<QCheckBox*>(QString::fromLatin1(Name));
}

QWidget* TFormWearerImpressions::ControlOf(const TWearerImpression& Row) const {
  return findChild<QWidget*>(QString::fromLatin1(Row.Control));
}

void TFormWearerImpressions::showEvent(QShowEvent* e) {
  FormShow();
  QDialog::showEvent(e);
}

void TFormWearerImpressions::FormShow() {
  FEye = SourceActiveEye();
  FChangeEnabled = false;
  for (const TWearerImpression& row : WearerImpressions) {
    if (row.IsFloat)
      static_cast<TEditNumeric*>(ControlOf(row))
          ->SetValue(FEye ? FEye->GetDataFloat(row.Key, TEyeData::NaN) : TEyeData::NaN);
    else
      static_cast<QCheckBox*>(ControlOf(row))->setChecked(FEye && FEye->GetDataBoolean(row.Key, false));
  }
  FChangeEnabled = true;
  RefreshAdditionalLayouts();
}

void TFormWearerImpressions::AnyValueChange() {
  if (!FChangeEnabled) return;
  if (FEye) {
    for (const TWearerImpression& row : WearerImpressions) {
      if (row.IsFloat)
        FEye->SetDataFloat(row.Key, static_cast<TEditNumeric*>(ControlOf(row))->Value());
      else
        FEye->SetDataBoolean(row.Key, static_cast<QCheckBox*>(ControlOf(row))->isChecked());
    }
  }
  RefreshAdditionalLayouts();
}

void TFormWearerImpressions::RefreshAdditionalLayouts() {
  setUpdatesEnabled(false);
  LayoutAdditionalVP->setVisible(CheckBox("CheckBoxComplainsVP")->isChecked());
  LayoutAdditionalVI->setVisible(CheckBox("CheckBoxComplainsVI")->isChecked());
  LayoutAdditionalVL->setVisible(CheckBox("CheckBoxComplainsVL")->isChecked());
  setUpdatesEnabled(true);
}
