#include "UnitFlexibleN.h"

#include "EditNumerique.h"
#include "UnitCaptions.h"
#include "UnitComboboxHelper.h"
#include "UnitEyeData.h"
#include "UnitLens.h"
#include "UnitRigidN.h"
#include "UnitWarningOrder.h"
#include "UnitWidgetSinks.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
constexpr float NaNf = std::numeric_limits<float>::quiet_NaN();
}

TFrameFlexibleN::TFrameFlexibleN(QWidget* AOwner) : TFrameLens(AOwner) {
  setObjectName(QStringLiteral("FrameFlexibleN"));
  auto* bio = new QWidget(this);
  bio->setObjectName(QStringLiteral("LayoutBio"));
  auto* grid = new QGridLayout(bio);
  grid->setContentsMargins(0, 0, 0, 0);
  auto combo = [bio](const char* Name) {
    auto* c = new QComboBox(bio);
    c->setObjectName(QString::fromLatin1(Name));
    c->setMinimumWidth(150);
    return c;
  };
  LabelRotation = new QLabel(bio);
  SetCaption(LabelRotation, "LabelRotation");
  LabelRotation->setObjectName(QStringLiteral("LabelRotation"));
  EditRotation = new TEditNumeric(bio);
  EditRotation->setObjectName(QStringLiteral("EditRotation"));
  EditRotation->SetDecimals(0);
  EditRotation->SetLowMaxBound(0);
  EditRotation->SetLowMinBound(0);
  EditRotation->SetHighMinBound(180);
  EditRotation->SetHighMaxBound(180);
  EditRotation->SetValueStep(1);
  EditRotation->setMaximumWidth(60);
  LabelRotationDegree = new QLabel(QStringLiteral("°"), bio);
  LabelRotationDegree->setObjectName(QStringLiteral("LabelRotationDegree"));
  ComboBoxRotation = combo("ComboBoxRotation");
  grid->addWidget(LabelRotation, 0, 0);
  auto* rotation = new QHBoxLayout();
  rotation->addWidget(EditRotation);
  rotation->addWidget(LabelRotationDegree);
  rotation->addWidget(ComboBoxRotation);
  rotation->addStretch(1);
  grid->addLayout(rotation, 0, 1);
  ComboBoxVerticalCentering = combo("ComboBoxVerticalCentering");
  ComboBoxHorizontalCentering = combo("ComboBoxHorizontalCentering");
  ComboBoxBioDiameter = combo("ComboBoxBioDiameter");
  ComboBoxMobility = combo("ComboBoxMobility");
  ComboBoxPushup = combo("ComboBoxPushup");
  ComboBoxHighView = combo("ComboBoxHighView");
  ComboBoxWettability = combo("ComboBoxWettability");
  ComboBoxComfort = combo("ComboBoxComfort");
  ComboBoxHyperemia = combo("ComboBoxHyperemia");
  ComboBoxStaining = combo("ComboBoxStaining");
  int line = 1;
  for (QComboBox* c :
       {ComboBoxVerticalCentering, ComboBoxHorizontalCentering, ComboBoxBioDiameter, ComboBoxMobility, ComboBoxPushup,
        ComboBoxHighView, ComboBoxWettability, ComboBoxComfort, ComboBoxHyperemia, ComboBoxStaining}) {
    // Each caption's key is the label's name.
    auto* l = new QLabel(bio);
    l->setObjectName(QStringLiteral("Label") + c->objectName().mid(8));
    SetCaption(l, l->objectName().toStdString());
    grid->addWidget(l, line, 0);
    grid->addWidget(c, line, 1);
    ++line;
  }
  grid->setColumnStretch(2, 1);
  MainLayout()->addWidget(bio);

  P = TLensParameters::Build(this, true);
  MainLayout()->addWidget(P.FlowLayoutParameters);
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(P.ButtonReinit);
  buttons->addWidget(P.ButtonOptionalParameters);
  buttons->addStretch(1);
  MainLayout()->addLayout(buttons);
  MainLayout()->addWidget(P.LayoutExpectedRefra);
  MainLayout()->addStretch(1);

  FillTaggedCombo(ComboBoxRotation, RotationItems, true);
  FillTaggedCombo(ComboBoxVerticalCentering, VerticalCenteringItems, true);
  FillTaggedCombo(ComboBoxHorizontalCentering, HorizontalCenteringItems, true);
  FillTaggedCombo(ComboBoxBioDiameter, BioDiameterItems, true);
  FillTaggedCombo(ComboBoxMobility, MobilityItems, true);
  FillTaggedCombo(ComboBoxPushup, PushUpItems, true);
  FillTaggedCombo(ComboBoxHighView, HighViewItems, true);
  FillTaggedCombo(ComboBoxWettability, WettabilityItems, true);
  FillTaggedCombo(ComboBoxComfort, ComfortItems, true);
  FillTaggedCombo(ComboBoxHyperemia, HyperemiaItems, true);
  FillTaggedCombo(ComboBoxStaining, StainingItems, true);
  FEnableComboboxAdd = true;

  for (QComboBox* c :
       {ComboBoxRotation, ComboBoxVerticalCentering, ComboBoxHorizontalCentering, ComboBoxBioDiameter, ComboBoxMobility,
        ComboBoxPushup, ComboBoxHighView, ComboBoxWettability, ComboBoxComfort, ComboBoxHyperemia, ComboBoxStaining})
    connect(c, &QComboBox::currentIndexChanged, this, [this, c] { OnValueChange(c); });
  for (TEditNumeric* e : P.Editors()) connect(e, &TEditNumeric::Change, this, [this, e] { OnValueChange(e); });
  connect(EditRotation, &TEditNumeric::Change, this, [this] { OnValueChange(EditRotation); });
  // The rotation is the frame's own value, not read back at a save: what is typed reaches the eye at once, so a
  // track changed before the editor is left keeps it.
  connect(EditRotation, &QLineEdit::textEdited, this, [this] {
    if (TEyeData* eye = FrameEye()) eye->SetDataFloat("BioValuesRotation", EditRotation->Value());
  });
  connect(P.ComboBoxAdd, &QComboBox::currentIndexChanged, this, [this] { ComboBoxAddChange(); });
  connect(P.ButtonOptionalParameters, &QPushButton::clicked, this, [this] { ButtonOptionalParametersClick(); });
  connect(P.ButtonReinit, &QPushButton::clicked, this, [this] { ButtonReinitClick(); });
  FinishConstruction();
}

void TFrameFlexibleN::OnValueChange(QObject* Sender) {
  const TScrollKept kept(*this);
  if (Sender == EditRotation) {
    if (TEyeData* eye = FrameEye()) eye->SetDataFloat("BioValuesRotation", EditRotation->Value());
    if (RotationTooHigh(EditRotation->Value())) SendWarningOrder(this, 1, RotationTooHighText);
  }
  TFrameLens::OnValueChange(Sender);
  SyncComboAdd();
}

void TFrameFlexibleN::SyncComboAdd() {
  if (!P.ComboBoxAdd->isVisibleTo(this)) return;
  FEnableComboboxAdd = false;
  const int tag = FollowUpAdditionTag(P.EditAdd->Value(), P.ComboBoxAdd->count());
  P.ComboBoxAdd->setCurrentIndex(ComboIndexOfTag(P.ComboBoxAdd, tag));
  FEnableComboboxAdd = true;
}

void TFrameFlexibleN::ComboBoxAddChange() {
  if (!FEnableComboboxAdd || !P.ComboBoxAdd->isVisibleTo(this)) return;
  const int index = P.ComboBoxAdd->currentIndex();
  if (index < 0) return;
  P.EditAdd->SetValue(AdditionOfProfileTag(ComboTagOfIndex(P.ComboBoxAdd, index)));
  OnValueChange(P.EditAdd);
}

void TFrameFlexibleN::FillFrame() {
  TFrameLens::FillFrame();
  if (TEyeData* eye = FrameEye()) EditRotation->SetValue(eye->GetDataFloat("BioValuesRotation", NaNf));
}

int TFrameFlexibleN::GetBioValues(const std::string& Name) {
  QComboBox* c = BioCombo(this, Name, "TCombobox");
  return ComboTagOfIndex(c, c->currentIndex());
}

void TFrameFlexibleN::SetBioValues(const std::string& Name, int Value) {
  QComboBox* c = BioCombo(this, Name, "TCombobox");
  c->setCurrentIndex(ComboIndexOfTag(c, Value));
}

void TFrameFlexibleN::SetParametersSettings(TModel Model) {
  TFrameLens::SetParametersSettings(Model);
  P.ApplyCatalog(Model, FrameMakerMode());
  P.LayoutExpectedRefra->hide();
  const TLensSubType sub = LensCatalog.GetSubType(Model);
  const bool rotation = sub != lstLshSpheric && sub != lstLshMultiSpheric;
  for (QWidget* w : std::initializer_list<QWidget*>{LabelRotation, LabelRotationDegree, EditRotation, ComboBoxRotation})
    w->setVisible(rotation);
  const bool soft = LensCatalog.GetType(Model) == 1;
  P.ComboBoxAdd->setVisible(soft);
  P.EditAdd->setVisible(!soft);
  if (soft) {
    {
      QSignalBlocker block(P.ComboBoxAdd);
      TComboSink sink(P.ComboBoxAdd);
      TEyeData::FillComboboxAdd(Model, sink);
    }
    SyncComboAdd();
  }
  SetWidgetTabOrders({LayoutAV(), EditRotation, ComboBoxRotation, ComboBoxVerticalCentering,
                      ComboBoxHorizontalCentering, ComboBoxBioDiameter, ComboBoxMobility, ComboBoxPushup,
                      ComboBoxHighView, ComboBoxWettability, ComboBoxComfort, ComboBoxHyperemia, ComboBoxStaining,
                      P.ButtonReinit, P.FlowLayoutParameters, P.ButtonOptionalParameters, P.LayoutExpectedRefra});
  SetWidgetTabOrders(P.ParameterTabOrder());
  SetWidgetTabOrders({P.EditExpectedRefraSph, P.EditExpectedRefraCyl, P.EditExpectedRefraAxe});
}

void TFrameFlexibleN::ButtonOptionalParametersClick() {
  if (ILensFrameDialogs* d = LensDialogs()) d->ShowOptionalParameters(*this);
  OnValueChange(P.ButtonOptionalParameters);
}

void TFrameFlexibleN::ButtonReinitClick() {
  P.EditDiameter->SetValue(NaNf);
  OnValueChange(P.EditDiameter);
}
