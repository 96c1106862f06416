#include "UnitFormAdvisors.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

#include "QtText.h"
#include "UnitCaptions.h"
#include "UnitClientModuleVusk.h"
#include "UnitDateFieldEdit.h"
#include "UnitDialogs.h"
#include "UnitSettings.h"
#include "UnitTopographs.h"
#include "UnitVisualAcuityScale.h"
#include "UnitWidgetSinks.h"
#include "WindowOnScreen.h"

namespace {

// A widget whose caption follows the interface language.
template <class W>
W* Captioned(W* Widget, std::string_view Key) {
  SetCaption(Widget, Key);
  return Widget;
}

QLabel* CaptionLabel(std::string_view Key) { return Captioned(new QLabel, Key); }

void AddTab(QTabWidget* Tabs, QWidget* Page, std::string_view Key) {
  SetTabCaption(Tabs, Tabs->addTab(Page, QString()), Key);
}

constexpr int MemoMaxLength = 3000;

std::string S(const QString& Text) { return Text.toStdString(); }

QComboBox* Combo(QWidget* Parent, const char* Name) {
  auto* c = new QComboBox(Parent);
  c->setObjectName(Name);
  return c;
}

QLineEdit* Edit(QWidget* Parent, const char* Name) {
  auto* e = new QLineEdit(Parent);
  e->setObjectName(Name);
  return e;
}

QPlainTextEdit* Memo(QWidget* Parent, const char* Name) {
  auto* m = new QPlainTextEdit(Parent);
  m->setObjectName(Name);
  // The memo keeps at most MemoMaxLength characters, as the server's column expects.
  QObject::connect(m, &QPlainTextEdit::textChanged, m, [m] {
    const QString text = m->toPlainText();
    if (text.size() <= MemoMaxLength) return;
    const QSignalBlocker blocker(m);
    m->setPlainText(text.left(MemoMaxLength));
    QTextCursor cursor = m->textCursor();
    cursor.movePosition(QTextCursor::End);
    m->setTextCursor(cursor);
  });
  return m;
}

QDate ToQDate(TDateTime Value) {
  int y = 0, m = 0, d = 0;
  DecodeDate(Value, y, m, d);
  return QDate(y, m, d);
}

std::optional<TDateTime> FromQDate(std::optional<QDate> Date) {
  if (!Date) return std::nullopt;
  return EncodeDate(Date->year(), Date->month(), Date->day());
}

// Centres a dialog without owner on the program's active window.
void CentreOnMainWindow(QWidget* Dialog) {
  if (QWidget* main = QApplication::activeWindow()) {
    Dialog->adjustSize();
    Dialog->move(main->frameGeometry().center() - Dialog->rect().center());
  }
}

// The preview of a scale: its values, the first selected.
void ShowScaleValues(QComboBox* Scale, QComboBox* Values) {
  TComboSink target(Values);
  const int tag = Scale->currentIndex() < 0 ? -1 : TComboSink(Scale).ItemTag(Scale->currentIndex());
  if (tag < 0) {
    Values->clear();
    return;
  }
  TVisualAcuityScaleManager::FillComboScaleValues(target, static_cast<TVisualAcuityScale>(tag));
  target.SetItemIndex(target.Count() > 0 ? 0 : -1);
}

}  // namespace

TFormAdvisors::TFormAdvisors(QWidget* Parent, bool MakerMode) : QDialog(Parent), FMakerMode(MakerMode) {
  setObjectName("FormAdvisors");
  auto* root = new QVBoxLayout(this);
  TabControl = new QTabWidget(this);
  // Every tab's caption whole ("Réservé Ostrevane", not "Ré..."): the dialog is at least as wide as its tabs.
  TabControl->setElideMode(Qt::ElideNone);
  TabControl->setUsesScrollButtons(false);
  root->addWidget(TabControl);

  // Identity.
  TabItemMain = new QWidget;
  TabItemMain->setObjectName("TabItemMain");
  auto* main = new QFormLayout(TabItemMain);
  edt_advisor_lastname = Edit(TabItemMain, "edt_advisor_lastname");
  edt_advisor_firstname = Edit(TabItemMain, "edt_advisor_firstname");
  edt_advisor_postal_code = Edit(TabItemMain, "edt_advisor_postal_code");
  edt_advisor_postal_code->setMaxLength(6);
  edt_advisor_city = Edit(TabItemMain, "edt_advisor_city");
  edt_advisor_country = Edit(TabItemMain, "edt_advisor_country");
  ComboBoxPays = Combo(TabItemMain, "ComboBoxPays");
  for (std::size_t i = 0; i < CountryCount; ++i) ComboBoxPays->addItem(QString::fromStdString(CountryName(i)));
  OnLanguageChange(ComboBoxPays, [this] {
    for (int i = 0; i < ComboBoxPays->count(); ++i)
      ComboBoxPays->setItemText(i, QString::fromStdString(CountryName(static_cast<std::size_t>(i))));
  });
  ComboBoxPays->setCurrentIndex(0);
  edt_advisor_mail = Edit(TabItemMain, "edt_advisor_mail");
  edt_advisor_phone = Edit(TabItemMain, "edt_advisor_phone");
  edt_advisor_phone_2 = Edit(TabItemMain, "edt_advisor_phone_2");
  const QRegularExpression phoneCharacters(QStringLiteral("[0-9+\\-( )]*"));
  edt_advisor_phone->setValidator(new QRegularExpressionValidator(phoneCharacters, edt_advisor_phone));
  edt_advisor_phone_2->setValidator(new QRegularExpressionValidator(phoneCharacters, edt_advisor_phone_2));
  edt_advisor_account_number = Edit(TabItemMain, "edt_advisor_account_number");
  edt_advisor_notes = Edit(TabItemMain, "edt_advisor_notes");
  edt_advisor_notes->hide();
  LabelLastname = Captioned(new QLabel, "PeopleLastname");
  LabelFirstname = Captioned(new QLabel, "PeopleFirstname");
  main->addRow(LabelLastname, edt_advisor_lastname);
  main->addRow(LabelFirstname, edt_advisor_firstname);
  main->addRow(CaptionLabel("PeoplePostalCode"), edt_advisor_postal_code);
  main->addRow(CaptionLabel("PeopleCity"), edt_advisor_city);
  auto* country = new QHBoxLayout;
  country->addWidget(edt_advisor_country, 1);
  country->addWidget(ComboBoxPays, 1);
  main->addRow(CaptionLabel("PeopleCountry"), country);
  main->addRow(CaptionLabel("PeopleMail"), edt_advisor_mail);
  main->addRow(CaptionLabel("PeoplePhone"), edt_advisor_phone);
  main->addRow(CaptionLabel("PeoplePhone2"), edt_advisor_phone_2);
  main->addRow(CaptionLabel("PeopleAccountNumber"), edt_advisor_account_number);
  AddTab(TabControl, TabItemMain, "PeopleTabMain");

  // Preferences.
  TabItem1 = new QWidget;
  TabItem1->setObjectName("TabItem1");
  auto* prefsScroll = new QScrollArea;
  prefsScroll->setWidgetResizable(true);
  prefsScroll->setFrameShape(QFrame::NoFrame);
  auto* prefs = new QVBoxLayout(TabItem1);
  auto* general = new QFormLayout;
  ComboBoxTopograph = Combo(TabItem1, "ComboBoxTopograph");
  ComboBoxVisualAcuityScaleVL = Combo(TabItem1, "ComboBoxVisualAcuityScaleVL");
  ComboBoxVisualAcuityScaleVLPreview = Combo(TabItem1, "ComboBoxVisualAcuityScaleVLPreview");
  ComboBoxVisualAcuityScaleVP = Combo(TabItem1, "ComboBoxVisualAcuityScaleVP");
  ComboBoxVisualAcuityScaleVPPreview = Combo(TabItem1, "ComboBoxVisualAcuityScaleVPPreview");
  general->addRow(CaptionLabel("PeopleTopograph"), ComboBoxTopograph);
  auto* vl = new QHBoxLayout;
  vl->addWidget(ComboBoxVisualAcuityScaleVL, 1);
  vl->addWidget(ComboBoxVisualAcuityScaleVLPreview, 1);
  general->addRow(CaptionLabel("PeopleScaleVL"), vl);
  auto* vp = new QHBoxLayout;
  vp->addWidget(ComboBoxVisualAcuityScaleVP, 1);
  vp->addWidget(ComboBoxVisualAcuityScaleVPPreview, 1);
  general->addRow(CaptionLabel("PeopleScaleVP"), vp);
  prefs->addLayout(general);

  auto* vok = Captioned(new QGroupBox, "PeopleGroupVOK");
  auto* vokForm = new QFormLayout(vok);
  CheckBoxMyopiaControl = Captioned(new QCheckBox, "PeopleMyopiaControl");
  CheckBoxMyopiaControl->setObjectName("CheckBoxMyopiaControl");
  ComboBoxDefaultMaterialOrthok = Combo(vok, "ComboBoxDefaultMaterialOrthok");
  ComboBoxDefaultColorODOrthok = Combo(vok, "ComboBoxDefaultColorODOrthok");
  ComboBoxDefaultColorOGOrthok = Combo(vok, "ComboBoxDefaultColorOGOrthok");
  ComboBoxVOKMyopia = Combo(vok, "ComboBoxVOKMyopia");
  vokForm->addRow(CheckBoxMyopiaControl);
  vokForm->addRow(CaptionLabel("PeopleMaterial"), ComboBoxDefaultMaterialOrthok);
  vokForm->addRow(CaptionLabel("PeopleTintOD"), ComboBoxDefaultColorODOrthok);
  vokForm->addRow(CaptionLabel("PeopleTintOG"), ComboBoxDefaultColorOGOrthok);
  vokForm->addRow(CaptionLabel("PeopleMyopia"), ComboBoxVOKMyopia);
  prefs->addWidget(vok);

  auto* rigid = Captioned(new QGroupBox, "PeopleGroupRigid");
  auto* rigidForm = new QFormLayout(rigid);
  ComboBoxPreferedLensRigidMulti = Combo(rigid, "ComboBoxPreferedLensRigidMulti");
  ComboBoxDefaultMaterialRigidMulti = Combo(rigid, "ComboBoxDefaultMaterialRigidMulti");
  CheckBoxProgressiveQuorelDiameter = Captioned(new QCheckBox, "PeopleProgressiveQuorelDiameter");
  CheckBoxProgressiveQuorelDiameter->setObjectName("CheckBoxProgressiveQuorelDiameter");
  ComboBoxDefaultColorODRigidMulti = Combo(rigid, "ComboBoxDefaultColorODRigidMulti");
  ComboBoxDefaultColorOGRigidMulti = Combo(rigid, "ComboBoxDefaultColorOGRigidMulti");
  ComboBoxPreferedLensRigidUni = Combo(rigid, "ComboBoxPreferedLensRigidUni");
  ComboBoxFirstIntentionDiameter = Combo(rigid, "ComboBoxFirstIntentionDiameter");
  ComboBoxDefaultMaterialRigidUni = Combo(rigid, "ComboBoxDefaultMaterialRigidUni");
  ComboBoxDefaultColorODRigidUni = Combo(rigid, "ComboBoxDefaultColorODRigidUni");
  ComboBoxDefaultColorOGRigidUni = Combo(rigid, "ComboBoxDefaultColorOGRigidUni");
  CheckBoxOptionalParameters = Captioned(new QCheckBox, "PeopleOptionalParameters");
  CheckBoxOptionalParameters->setObjectName("CheckBoxOptionalParameters");
  ComboBoxParallelBitoricInput = Combo(rigid, "ComboBoxParallelBitoricInput");
  LabelParallelBitoricInput = Captioned(new QLabel, "PeopleParallelBitoric");
  rigidForm->addRow(Captioned(new QLabel, "PeopleMultifocal"));
  rigidForm->addRow(CaptionLabel("PeopleLens"), ComboBoxPreferedLensRigidMulti);
  rigidForm->addRow(CaptionLabel("PeopleMaterial"), ComboBoxDefaultMaterialRigidMulti);
  rigidForm->addRow(CheckBoxProgressiveQuorelDiameter);
  rigidForm->addRow(CaptionLabel("PeopleTintOD"), ComboBoxDefaultColorODRigidMulti);
  rigidForm->addRow(CaptionLabel("PeopleTintOG"), ComboBoxDefaultColorOGRigidMulti);
  rigidForm->addRow(Captioned(new QLabel, "PeopleSingleVision"));
  rigidForm->addRow(CaptionLabel("PeopleLens"), ComboBoxPreferedLensRigidUni);
  rigidForm->addRow(QStringLiteral("Ø"), ComboBoxFirstIntentionDiameter);
  rigidForm->addRow(CaptionLabel("PeopleMaterial"), ComboBoxDefaultMaterialRigidUni);
  rigidForm->addRow(CaptionLabel("PeopleTintOD"), ComboBoxDefaultColorODRigidUni);
  rigidForm->addRow(CaptionLabel("PeopleTintOG"), ComboBoxDefaultColorOGRigidUni);
  rigidForm->addRow(CheckBoxOptionalParameters);
  rigidForm->addRow(LabelParallelBitoricInput, ComboBoxParallelBitoricInput);
  prefs->addWidget(rigid);

  auto* soft = Captioned(new QGroupBox, "PeopleGroupSoft");
  auto* softForm = new QFormLayout(soft);
  ComboBoxDefaultMaterialFlexible = Combo(soft, "ComboBoxDefaultMaterialFlexible");
  softForm->addRow(CaptionLabel("PeopleMaterial"), ComboBoxDefaultMaterialFlexible);
  prefs->addWidget(soft);
  prefs->addStretch(1);
  prefsScroll->setWidget(TabItem1);
  // The page scrolls down only: the area is never narrower than the page beside its scroll bar.
  prefsScroll->setMinimumWidth(TabItem1->minimumSizeHint().width() +
                               prefsScroll->verticalScrollBar()->sizeHint().width());
  AddTab(TabControl, prefsScroll, "PeopleTabPreferences");

  // Lens texts.
  TabItemLensInfo = new QWidget;
  TabItemLensInfo->setObjectName("TabItemLensInfo");
  auto* texts = new QFormLayout(TabItemLensInfo);
  edt_advisor_text_rigid = Memo(TabItemLensInfo, "edt_advisor_text_rigid");
  edt_advisor_text_pliable = Memo(TabItemLensInfo, "edt_advisor_text_pliable");
  edt_advisor_text_orthok = Memo(TabItemLensInfo, "edt_advisor_text_orthok");
  edt_advisor_text_scleral = Memo(TabItemLensInfo, "edt_advisor_text_scleral");
  LabelTextScleral = Captioned(new QLabel, "PeopleTextScleral");
  texts->addRow(CaptionLabel("PeopleTextRigid"), edt_advisor_text_rigid);
  texts->addRow(CaptionLabel("PeopleTextSoft"), edt_advisor_text_pliable);
  texts->addRow(CaptionLabel("PeopleTextOrthok"), edt_advisor_text_orthok);
  texts->addRow(LabelTextScleral, edt_advisor_text_scleral);
  edt_advisor_text_scleral->hide();
  LabelTextScleral->hide();
  AddTab(TabControl, TabItemLensInfo, "PeopleTabLensInfo");

  // The maker's own data.
  TabItemOstrevaneOnly = new QWidget;
  TabItemOstrevaneOnly->setObjectName("TabItemOstrevaneOnly");
  auto* maker = new QFormLayout(TabItemOstrevaneOnly);
  edt_advisor_qualification = Edit(TabItemOstrevaneOnly, "edt_advisor_qualification");
  edt_advisor_scleral = new TDateFieldEdit(TabItemOstrevaneOnly);
  edt_advisor_scleral->setObjectName("edt_advisor_scleral");
  edt_advisor_VOK = new TDateFieldEdit(TabItemOstrevaneOnly);
  edt_advisor_VOK->setObjectName("edt_advisor_VOK");
  edt_advisor_quorel_progressive = new TDateFieldEdit(TabItemOstrevaneOnly);
  edt_advisor_quorel_progressive->setObjectName("edt_advisor_quorel_progressive");
  maker->addRow(CaptionLabel("PeopleQualification"), edt_advisor_qualification);
  maker->addRow(CaptionLabel("PeopleTrainingScleral"), edt_advisor_scleral);
  maker->addRow(CaptionLabel("PeopleTrainingVOK"), edt_advisor_VOK);
  maker->addRow(CaptionLabel("PeopleTrainingQuorel"), edt_advisor_quorel_progressive);
  if (FMakerMode) AddTab(TabControl, TabItemOstrevaneOnly, "PeopleTabMaker");

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  ButtonSave = Captioned(new QPushButton, "PeopleSave");
  ButtonSave->setObjectName("ButtonSave");
  ButtonCancel = Captioned(new QPushButton, "PeopleCancel");
  ButtonCancel->setObjectName("ButtonCancel");
  buttons->addWidget(ButtonSave);
  buttons->addWidget(ButtonCancel);
  root->addLayout(buttons);
  ButtonSave->setDefault(true);

  setTabOrder(edt_advisor_lastname, edt_advisor_firstname);
  setTabOrder(edt_advisor_firstname, edt_advisor_postal_code);
  setTabOrder(edt_advisor_postal_code, edt_advisor_city);
  setTabOrder(edt_advisor_city, edt_advisor_country);
  setTabOrder(edt_advisor_country, edt_advisor_mail);
  setTabOrder(edt_advisor_mail, edt_advisor_phone);
  setTabOrder(edt_advisor_phone, edt_advisor_phone_2);
  setTabOrder(edt_advisor_phone_2, edt_advisor_account_number);
  setTabOrder(edt_advisor_text_rigid, edt_advisor_text_pliable);
  setTabOrder(edt_advisor_text_pliable, edt_advisor_text_orthok);

  const auto sink = [this](QComboBox* c) {
    FSinks.push_back(std::make_unique<TComboSink>(c));
    return FSinks.back().get();
  };
  FTopograph = sink(ComboBoxTopograph);
  FScaleVL = sink(ComboBoxVisualAcuityScaleVL);
  FScaleVP = sink(ComboBoxVisualAcuityScaleVP);
  FBitoric = sink(ComboBoxParallelBitoricInput);
  FRigidUni = sink(ComboBoxPreferedLensRigidUni);
  FDiameter = sink(ComboBoxFirstIntentionDiameter);
  FMatRigidUni = sink(ComboBoxDefaultMaterialRigidUni);
  FColODRigidUni = sink(ComboBoxDefaultColorODRigidUni);
  FColOGRigidUni = sink(ComboBoxDefaultColorOGRigidUni);
  FRigidMulti = sink(ComboBoxPreferedLensRigidMulti);
  FMatRigidMulti = sink(ComboBoxDefaultMaterialRigidMulti);
  FColODRigidMulti = sink(ComboBoxDefaultColorODRigidMulti);
  FColOGRigidMulti = sink(ComboBoxDefaultColorOGRigidMulti);
  FMatFlexible = sink(ComboBoxDefaultMaterialFlexible);
  FMatOrthok = sink(ComboBoxDefaultMaterialOrthok);
  FColODOrthok = sink(ComboBoxDefaultColorODOrthok);
  FColOGOrthok = sink(ComboBoxDefaultColorOGOrthok);
  FVOKMyopia = sink(ComboBoxVOKMyopia);
  TAdvisorPreferenceControls controls = Controls();
  FillPreferenceCombos(controls);
  // The lists hold translated names: filled again in the new language, the choices kept.
  OnLanguageChange(this, [this] {
    const TClientAdvisorPreferences shown = PreferencesFromControls(Controls(), Preferences);
    TAdvisorPreferenceControls c = Controls();
    FillPreferenceCombos(c);
    ShowPreferences(shown, shown.Topograph, c);
    ShowScaleValues(ComboBoxVisualAcuityScaleVL, ComboBoxVisualAcuityScaleVLPreview);
    ShowScaleValues(ComboBoxVisualAcuityScaleVP, ComboBoxVisualAcuityScaleVPPreview);
  });

  const auto preview = [](QComboBox* scale, QComboBox* values) {
    QObject::connect(scale, &QComboBox::currentIndexChanged, values,
                     [scale, values] { ShowScaleValues(scale, values); });
  };
  preview(ComboBoxVisualAcuityScaleVL, ComboBoxVisualAcuityScaleVLPreview);
  preview(ComboBoxVisualAcuityScaleVP, ComboBoxVisualAcuityScaleVPPreview);
  const auto colours = [this](QComboBox* material, TPreferenceFamily family) {
    connect(material, &QComboBox::currentIndexChanged, this, [this, family] {
      TAdvisorPreferenceControls c = Controls();
      FillFamilyColors(c, family);
    });
  };
  colours(ComboBoxDefaultMaterialRigidUni, TPreferenceFamily::RigidUni);
  colours(ComboBoxDefaultMaterialRigidMulti, TPreferenceFamily::RigidMulti);
  colours(ComboBoxDefaultMaterialOrthok, TPreferenceFamily::Orthok);
  connect(ComboBoxPays, &QComboBox::activated, this,
          [this](int index) { edt_advisor_country->setText(ComboBoxPays->itemText(index)); });
  connect(edt_advisor_country, &QLineEdit::textEdited, this, &TFormAdvisors::CountryTyped);
  connect(ButtonSave, &QPushButton::clicked, this, [this] { ButtonSaveClick(); });
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

  if (!FMakerMode) {
    Preferences.OptionalParameters = false;
    CheckBoxOptionalParameters->setChecked(false);
    CheckBoxOptionalParameters->setEnabled(false);
  }
  resize(660, 640);
  FitToAvailableScreen(*this);
}

TFormAdvisors::~TFormAdvisors() = default;

void TFormAdvisors::CountryTyped(const QString& Text) {
  const int index = CountryIndexContaining(S(Text));
  if (index >= 0) ComboBoxPays->setCurrentIndex(index);
}

TAdvisorPreferenceControls TFormAdvisors::Controls() const {
  TAdvisorPreferenceControls c;
  c.Topograph = FTopograph;
  c.ScaleVL = FScaleVL;
  c.ScaleVP = FScaleVP;
  c.ParallelBitoricInput = FBitoric;
  c.RigidUni = FRigidUni;
  c.FirstIntentionDiameter = FDiameter;
  c.MaterialRigidUni = FMatRigidUni;
  c.ColorODRigidUni = FColODRigidUni;
  c.ColorOGRigidUni = FColOGRigidUni;
  c.RigidMulti = FRigidMulti;
  c.MaterialRigidMulti = FMatRigidMulti;
  c.ColorODRigidMulti = FColODRigidMulti;
  c.ColorOGRigidMulti = FColOGRigidMulti;
  c.MaterialFlexible = FMatFlexible;
  c.MaterialOrthok = FMatOrthok;
  c.ColorODOrthok = FColODOrthok;
  c.ColorOGOrthok = FColOGOrthok;
  c.VOKMyopia = FVOKMyopia;
  c.MyopiaControl = CheckBoxMyopiaControl->isChecked();
  c.ProgressiveQuorelDiameter = CheckBoxProgressiveQuorelDiameter->isChecked();
  c.OptionalParameters = CheckBoxOptionalParameters->isChecked();
  return c;
}

void TFormAdvisors::Prepare(std::int32_t UserID, TAdvisorType Mode, const nlohmann::ordered_json* User,
                            std::int32_t StationTopograph) {
  FUserID = UserID;
  const bool maker = Mode == TAdvisorType::atOstrevane;
  TabControl->setCurrentIndex(0);
  if (Mode == TAdvisorType::atOptician) {
    SetCaption(LabelLastname, "StoreName");
    SetCaption(LabelFirstname, "UserName");
  }
  CheckBoxOptionalParameters->setVisible(maker);
  ComboBoxParallelBitoricInput->setVisible(maker);
  LabelParallelBitoricInput->setVisible(maker);
  Preferences.SetDefault();
  if (!FMakerMode) Preferences.OptionalParameters = false;
  std::int32_t topograph = StationTopograph;
  if (UserID != 0 && User) {
    std::string preferences;
    SetFields(FieldsFromUser(*User, preferences));
    Preferences.Load(preferences);
    if (!FMakerMode) Preferences.OptionalParameters = false;
    topograph = Preferences.Topograph;
    SetCaption(this, "EditUser");
  } else {
    SetCaption(this, "NewUserCaption");
    edt_advisor_text_orthok->setPlainText(TrKey("DefaultInfoOrthoK"));
  }
  if (edt_advisor_country->text().trimmed().isEmpty()) edt_advisor_country->setText(ComboBoxPays->currentText());
  TAdvisorPreferenceControls controls = Controls();
  ShowPreferences(Preferences, topograph, controls);
  ShowScaleValues(ComboBoxVisualAcuityScaleVL, ComboBoxVisualAcuityScaleVLPreview);
  ShowScaleValues(ComboBoxVisualAcuityScaleVP, ComboBoxVisualAcuityScaleVPPreview);
  CheckBoxMyopiaControl->setChecked(controls.MyopiaControl);
  CheckBoxProgressiveQuorelDiameter->setChecked(controls.ProgressiveQuorelDiameter);
  CheckBoxOptionalParameters->setChecked(controls.OptionalParameters && FMakerMode);
  // The practitioner starts typing at the first field, not on the tab bar that comes first in the focus chain.
  edt_advisor_lastname->setFocus();
}

TAdvisorFields TFormAdvisors::Fields() const {
  TAdvisorFields f;
  f.Lastname = S(edt_advisor_lastname->text());
  f.Firstname = S(edt_advisor_firstname->text());
  f.PostalCode = S(edt_advisor_postal_code->text());
  f.City = S(edt_advisor_city->text());
  f.Country = CountryTextToStore(S(edt_advisor_country->text()));
  f.AccountNumber = S(edt_advisor_account_number->text());
  f.Phone = S(edt_advisor_phone->text());
  f.Phone2 = S(edt_advisor_phone_2->text());
  f.Mail = S(edt_advisor_mail->text());
  f.Notes = S(edt_advisor_notes->text());
  f.Qualification = S(edt_advisor_qualification->text());
  f.TextRigid = S(edt_advisor_text_rigid->toPlainText());
  f.TextPliable = S(edt_advisor_text_pliable->toPlainText());
  f.TextOrthok = S(edt_advisor_text_orthok->toPlainText());
  f.TextScleral = S(edt_advisor_text_scleral->toPlainText());
  f.Scleral = FromQDate(edt_advisor_scleral->Date());
  f.QuorelProgressive = FromQDate(edt_advisor_quorel_progressive->Date());
  f.VOK = FromQDate(edt_advisor_VOK->Date());
  return f;
}

void TFormAdvisors::SetFields(const TAdvisorFields& f) {
  edt_advisor_lastname->setText(Q(f.Lastname));
  edt_advisor_firstname->setText(Q(f.Firstname));
  edt_advisor_postal_code->setText(Q(f.PostalCode));
  edt_advisor_city->setText(Q(f.City));
  edt_advisor_country->setText(Q(CountryTextToShow(f.Country)));
  edt_advisor_account_number->setText(Q(f.AccountNumber));
  edt_advisor_phone->setText(Q(f.Phone));
  edt_advisor_phone_2->setText(Q(f.Phone2));
  edt_advisor_mail->setText(Q(f.Mail));
  edt_advisor_notes->setText(Q(f.Notes));
  edt_advisor_qualification->setText(Q(f.Qualification));
  edt_advisor_text_rigid->setPlainText(Q(f.TextRigid));
  edt_advisor_text_pliable->setPlainText(Q(f.TextPliable));
  edt_advisor_text_orthok->setPlainText(Q(f.TextOrthok));
  edt_advisor_text_scleral->setPlainText(Q(f.TextScleral));
  const auto date = [](const std::optional<TDateTime>& d) {
    return d ? std::optional<QDate>(ToQDate(*d)) : std::nullopt;
  };
  edt_advisor_scleral->SetDate(date(f.Scleral));
  edt_advisor_quorel_progressive->SetDate(date(f.QuorelProgressive));
  edt_advisor_VOK->SetDate(date(f.VOK));
}

TClientAdvisorPreferences TFormAdvisors::PreferencesShown() const {
  TClientAdvisorPreferences p = PreferencesFromControls(Controls(), Preferences);
  if (!FMakerMode) p.OptionalParameters = false;
  return p;
}

QWidget* TFormAdvisors::RequiredField(TAdvisorField Field) const {
  switch (Field) {
    case TAdvisorField::Lastname: return edt_advisor_lastname;
    case TAdvisorField::Phone: return edt_advisor_phone;
    case TAdvisorField::AccountNumber: return edt_advisor_account_number;
    case TAdvisorField::PostalCode: return edt_advisor_postal_code;
    case TAdvisorField::City: return edt_advisor_city;
  }
  return nullptr;
}

bool TFormAdvisors::ButtonSaveClick() {
  for (TDateFieldEdit* date : {edt_advisor_scleral, edt_advisor_VOK, edt_advisor_quorel_progressive}) {
    if (date->IsValid()) continue;
    // An impossible date is refused as typed, for the practitioner to mend; nothing is saved.
    ShowInformation(date->InvalidMessage());
    TabControl->setCurrentWidget(TabItemOstrevaneOnly);
    date->Editor()->setFocus();
    return false;
  }
  if (const auto problem = CheckAdvisorFields(Fields())) {
    ShowInformation(TranslateConstant(problem->MessageKey));
    TabControl->setCurrentIndex(0);
    RequiredField(problem->Field)->setFocus();
    return false;
  }
  if (Store) {
    // The dialog closes only once the server holds the user: what was typed is never lost to a failed save.
    try {
      if (!SendToServer(*Store, FUserID)) return false;  // a refusal, shown by the module
    } catch (const std::exception& e) {
      ShowError(TranslateConstant("AdvisorNotStored"), &e);
      return false;
    }
  }
  accept();
  return true;
}

bool TFormAdvisors::SendToServer(TClientModuleVusk& Module, std::int32_t& UserID) {
  Preferences = PreferencesShown();
  return SaveAdvisor(Module, UserID, Fields(), Preferences);
}

bool TFormAdvisors::Execute(std::int32_t& UserID) {
  TClientModuleVusk& module = *ClientModuleVusk;
  const TAdvisorType mode = module.AdvisorType();
  std::int32_t stationTopograph = toNone;
  try {
    stationTopograph = Settings().DefaultTopograph();
  } catch (const std::invalid_argument&) {
    // A hand-edited list: the new user starts without a topographer.
  }
  nlohmann::ordered_json user;
  if (UserID != 0) user = module.UserData(UserID);
  TFormAdvisors form(nullptr, mode == TAdvisorType::atOstrevane);
  form.Prepare(UserID, mode, UserID != 0 ? &user : nullptr, stationTopograph);
  CentreOnMainWindow(&form);
  form.Store = &module;
  if (form.exec() != QDialog::Accepted) return false;
  UserID = form.FUserID;
  return true;
}
