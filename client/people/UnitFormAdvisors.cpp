/*
 * Shows one practitioner's record in a tabbed dialog for entry or editing and saves it to the
 * server. Execute reads the record, builds the dialog, lets Prepare fill it and then sets Store;
 * ButtonSaveClick checks the input and saves through SendToServer before accepting. Fields and
 * SetFields carry the record between the widgets and TAdvisorFields, while the preference combo
 * boxes are reached through sinks that Controls bundles. Preferences holds the loaded values,
 * which PreferencesShown combines with what the controls show.
 */
#include "UnitFormAdvisors.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>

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
#include "ui_UnitFormAdvisors.h"

namespace {

constexpr int MemoMaxLength = 3000;

std::string S(const QString& Text) { return Text.toStdString(); }

// The memo keeps at most MemoMaxLength characters, as the server's column expects.
void LimitLength(QPlainTextEdit* Memo) {
  // QPlainTextEdit has no length limit of its own, so the excess is cut after the change: 3200
  // characters pasted into an empty memo leave the first 3000. The length is QString's, in UTF-16
  // units.
  QObject::connect(Memo, &QPlainTextEdit::textChanged, Memo, [Memo] {
    const QString text = Memo->toPlainText();
    if (text.size() <= MemoMaxLength) return;
    // setPlainText emits textChanged again; without the blocker this handler would be entered a
    // second time.
    const QSignalBlocker blocker(Memo);
    Memo->setPlainText(text.left(MemoMaxLength));
    // setPlainText puts the cursor at the start of the text, so it is moved to the end for typing
    // to go on there.
    QTextCursor cursor = Memo->textCursor();
    cursor.movePosition(QTextCursor::End);
    Memo->setTextCursor(cursor);
  });
}

// Only the calendar day is kept; a time of day in Value is dropped.
QDate ToQDate(TDateTime Value) {
  int y = 0, m = 0, d = 0;
  DecodeDate(Value, y, m, d);
  return QDate(y, m, d);
}

// An empty date stays nullopt, so Fields can tell "no date" from a real day.
std::optional<TDateTime> FromQDate(std::optional<QDate> Date) {
  if (!Date) return std::nullopt;
  return EncodeDate(Date->year(), Date->month(), Date->day());
}

// Centres a dialog without owner on the program's active window.
void CentreOnMainWindow(QWidget* Dialog) {
  if (QWidget* main = QApplication::activeWindow()) {
    // The size must be settled before the move, because the centre is worked out from it. A main
    // window centred at (960, 540) and a dialog of 800 x 600, whose rect centre is (399, 299),
    // give the position (561, 241). Without an active window the placement is left to Qt.
    Dialog->adjustSize();
    Dialog->move(main->frameGeometry().center() - Dialog->rect().center());
  }
}

// The preview of a scale: its values, the first selected.
void ShowScaleValues(QComboBox* Scale, QComboBox* Values) {
  TComboSink target(Values);
  // The item's tag, not its position, identifies the scale. With nothing selected the tag is -1,
  // and a negative tag empties the preview instead of being cast to a scale.
  const int tag = Scale->currentIndex() < 0 ? -1 : TComboSink(Scale).ItemTag(Scale->currentIndex());
  if (tag < 0) {
    Values->clear();
    return;
  }
  TVisualAcuityScaleManager::FillComboScaleValues(target, static_cast<TVisualAcuityScale>(tag));
  // An index of 0 would point at no item when the scale gave no values, hence -1 for an empty
  // list.
  target.SetItemIndex(target.Count() > 0 ? 0 : -1);
}

}  // namespace

// The order matters here: the widget pointers are copied first, then the sinks are made from them,
// then the lists are filled, and only then are the change handlers connected, so that the first
// fill does not set them off.
TFormAdvisors::TFormAdvisors(QWidget* Parent, bool MakerMode)
    : QDialog(Parent), FUi(std::make_unique<Ui::FormAdvisors>()), FMakerMode(MakerMode) {
  FUi->setupUi(this);
  ApplyCaptionKeys(this);
  // Every tab's caption whole ("Réservé Ostrevane", not "Ré..."; no elision, no scroll buttons in the form): the
  // dialog is at least as wide as its tabs.
  TabControl = FUi->TabControl;
  // These members are plain pointers to widgets that belong to the dialog's Qt tree; nothing here
  // is to be deleted by hand.
  TabItemMain = FUi->TabItemMain;
  TabItem1 = FUi->TabItem1;
  TabItemLensInfo = FUi->TabItemLensInfo;
  TabItemOstrevaneOnly = FUi->TabItemOstrevaneOnly;
  LabelLastname = FUi->LabelLastname;
  LabelFirstname = FUi->LabelFirstname;
  LabelTextScleral = FUi->LabelTextScleral;
  LabelParallelBitoricInput = FUi->LabelParallelBitoricInput;
  edt_advisor_lastname = FUi->edt_advisor_lastname;
  edt_advisor_firstname = FUi->edt_advisor_firstname;
  edt_advisor_postal_code = FUi->edt_advisor_postal_code;
  edt_advisor_city = FUi->edt_advisor_city;
  edt_advisor_country = FUi->edt_advisor_country;
  edt_advisor_mail = FUi->edt_advisor_mail;
  edt_advisor_phone = FUi->edt_advisor_phone;
  edt_advisor_phone_2 = FUi->edt_advisor_phone_2;
  edt_advisor_account_number = FUi->edt_advisor_account_number;
  edt_advisor_notes = FUi->edt_advisor_notes;
  ComboBoxPays = FUi->ComboBoxPays;
  ComboBoxTopograph = FUi->ComboBoxTopograph;
  ComboBoxVisualAcuityScaleVL = FUi->ComboBoxVisualAcuityScaleVL;
  ComboBoxVisualAcuityScaleVLPreview = FUi->ComboBoxVisualAcuityScaleVLPreview;
  ComboBoxVisualAcuityScaleVP = FUi->ComboBoxVisualAcuityScaleVP;
  ComboBoxVisualAcuityScaleVPPreview = FUi->ComboBoxVisualAcuityScaleVPPreview;
  CheckBoxMyopiaControl = FUi->CheckBoxMyopiaControl;
  ComboBoxDefaultMaterialOrthok = FUi->ComboBoxDefaultMaterialOrthok;
  ComboBoxDefaultColorODOrthok = FUi->ComboBoxDefaultColorODOrthok;
  ComboBoxDefaultColorOGOrthok = FUi->ComboBoxDefaultColorOGOrthok;
  ComboBoxVOKMyopia = FUi->ComboBoxVOKMyopia;
  ComboBoxPreferedLensRigidMulti = FUi->ComboBoxPreferedLensRigidMulti;
  ComboBoxDefaultMaterialRigidMulti = FUi->ComboBoxDefaultMaterialRigidMulti;
  ComboBoxDefaultColorODRigidMulti = FUi->ComboBoxDefaultColorODRigidMulti;
  ComboBoxDefaultColorOGRigidMulti = FUi->ComboBoxDefaultColorOGRigidMulti;
  CheckBoxProgressiveQuorelDiameter = FUi->CheckBoxProgressiveQuorelDiameter;
  ComboBoxPreferedLensRigidUni = FUi->ComboBoxPreferedLensRigidUni;
  ComboBoxFirstIntentionDiameter = FUi->ComboBoxFirstIntentionDiameter;
  ComboBoxDefaultMaterialRigidUni = FUi->ComboBoxDefaultMaterialRigidUni;
  ComboBoxDefaultColorODRigidUni = FUi->ComboBoxDefaultColorODRigidUni;
  ComboBoxDefaultColorOGRigidUni = FUi->ComboBoxDefaultColorOGRigidUni;
  CheckBoxOptionalParameters = FUi->CheckBoxOptionalParameters;
  ComboBoxParallelBitoricInput = FUi->ComboBoxParallelBitoricInput;
  ComboBoxDefaultMaterialFlexible = FUi->ComboBoxDefaultMaterialFlexible;
  edt_advisor_text_rigid = FUi->edt_advisor_text_rigid;
  edt_advisor_text_pliable = FUi->edt_advisor_text_pliable;
  edt_advisor_text_orthok = FUi->edt_advisor_text_orthok;
  edt_advisor_text_scleral = FUi->edt_advisor_text_scleral;
  edt_advisor_qualification = FUi->edt_advisor_qualification;
  edt_advisor_scleral = FUi->edt_advisor_scleral;
  edt_advisor_VOK = FUi->edt_advisor_VOK;
  edt_advisor_quorel_progressive = FUi->edt_advisor_quorel_progressive;
  ButtonSave = FUi->ButtonSave;
  ButtonCancel = FUi->ButtonCancel;

  // The maker's own data is a tab of the maker only.
  if (!FMakerMode) TabControl->removeTab(TabControl->indexOf(TabItemOstrevaneOnly));
  for (std::size_t i = 0; i < CountryCount; ++i) ComboBoxPays->addItem(QString::fromStdString(CountryName(i)));
  // The texts are replaced in place rather than the list rebuilt, so the selected country keeps
  // its index. The item index doubles as the index given to CountryName, so the list must stay in
  // that order.
  OnLanguageChange(ComboBoxPays, [this] {
    for (int i = 0; i < ComboBoxPays->count(); ++i)
      ComboBoxPays->setItemText(i, QString::fromStdString(CountryName(static_cast<std::size_t>(i))));
  });
  ComboBoxPays->setCurrentIndex(0);
  // Digits, plus, hyphen, parentheses and space can be typed; a letter or a dot is refused. The
  // star also lets the field be empty.
  const QRegularExpression phoneCharacters(QStringLiteral("[0-9+\\-( )]*"));
  edt_advisor_phone->setValidator(new QRegularExpressionValidator(phoneCharacters, edt_advisor_phone));
  edt_advisor_phone_2->setValidator(new QRegularExpressionValidator(phoneCharacters, edt_advisor_phone_2));
  for (QPlainTextEdit* memo :
       {edt_advisor_text_rigid, edt_advisor_text_pliable, edt_advisor_text_orthok, edt_advisor_text_scleral})
    LimitLength(memo);
  // The preferences scroll down only: the area is never narrower than the page beside its scroll bar.
  QScrollArea* prefsScroll = FUi->ScrollPreferences;
  prefsScroll->setMinimumWidth(TabItem1->minimumSizeHint().width() +
                               prefsScroll->verticalScrollBar()->sizeHint().width());

  // Each sink lives on the heap, so the raw pointers kept in the members stay valid when FSinks
  // grows and moves its unique_ptrs.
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
    // The choices are read before the lists are refilled, since the refill may lose them. They go
    // into a local value, so Preferences keeps what was loaded.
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
  // The colours on offer depend on the material, so a change of material refills those of its
  // family. Controls is called inside the handler to take the state at that moment, not the one at
  // connection time.
  const auto colours = [this](QComboBox* material, TPreferenceFamily family) {
    connect(material, &QComboBox::currentIndexChanged, this, [this, family] {
      TAdvisorPreferenceControls c = Controls();
      FillFamilyColors(c, family);
    });
  };
  colours(ComboBoxDefaultMaterialRigidUni, TPreferenceFamily::RigidUni);
  colours(ComboBoxDefaultMaterialRigidMulti, TPreferenceFamily::RigidMulti);
  colours(ComboBoxDefaultMaterialOrthok, TPreferenceFamily::Orthok);
  // activated comes only from a choice by the user, so the setCurrentIndex calls in this class do
  // not overwrite the typed country.
  connect(ComboBoxPays, &QComboBox::activated, this,
          [this](int index) { edt_advisor_country->setText(ComboBoxPays->itemText(index)); });
  // textEdited is not emitted by setText, so filling the field from a record or from the list does
  // not start a search in CountryTyped.
  connect(edt_advisor_country, &QLineEdit::textEdited, this, &TFormAdvisors::CountryTyped);
  connect(ButtonSave, &QPushButton::clicked, this, [this] { ButtonSaveClick(); });
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

  if (!FMakerMode) {
    Preferences.OptionalParameters = false;
    CheckBoxOptionalParameters->setChecked(false);
    CheckBoxOptionalParameters->setEnabled(false);
  }
  FitToAvailableScreen(*this);
}

TFormAdvisors::~TFormAdvisors() = default;

// Typing moves the list to a matching country but leaves the text as typed. Text without a match
// leaves the list where it was.
void TFormAdvisors::CountryTyped(const QString& Text) {
  const int index = CountryIndexContaining(S(Text));
  if (index >= 0) ComboBoxPays->setCurrentIndex(index);
}

// The combo entries are pointers to live sinks, but the three check boxes are copied as plain
// values. A later change to those values in the bundle reaches the boxes only if the caller sets
// them, as Prepare does.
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

// Call it once the dialog is built and before it is shown. An existing user needs both a non-zero
// UserID and a User record; with either lacking, the dialog is set up for a new user, with the
// station's topograph.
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
  // Defaults go in before Load, so Preferences starts from a known state for an existing user too.
  Preferences.SetDefault();
  if (!FMakerMode) Preferences.OptionalParameters = false;
  std::int32_t topograph = StationTopograph;
  if (UserID != 0 && User) {
    std::string preferences;
    SetFields(FieldsFromUser(*User, preferences));
    Preferences.Load(preferences);
    // Load may have brought the option back from the stored text, so it is cleared once more
    // outside maker mode.
    if (!FMakerMode) Preferences.OptionalParameters = false;
    // An existing user's own topograph takes precedence over the station's, which serves new
    // users.
    topograph = Preferences.Topograph;
    SetCaption(this, "EditUser");
  } else {
    SetCaption(this, "NewUserCaption");
    edt_advisor_text_orthok->setPlainText(TrKey("DefaultInfoOrthoK"));
  }
  // This comes after SetFields, so a stored country is kept and only a blank one takes the list's
  // current entry.
  if (edt_advisor_country->text().trimmed().isEmpty()) edt_advisor_country->setText(ComboBoxPays->currentText());
  TAdvisorPreferenceControls controls = Controls();
  ShowPreferences(Preferences, topograph, controls);
  // The previews are filled explicitly because currentIndexChanged is not emitted when a scale
  // keeps the index it had, and the preview would then stay as it was.
  ShowScaleValues(ComboBoxVisualAcuityScaleVL, ComboBoxVisualAcuityScaleVLPreview);
  ShowScaleValues(ComboBoxVisualAcuityScaleVP, ComboBoxVisualAcuityScaleVPPreview);
  // ShowPreferences leaves the three flags in controls, which are plain values, so they are passed
  // on to the boxes here.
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
  // The country goes through a conversion on the way out and through CountryTextToShow on the way
  // in, so the text shown may differ from the one stored. Change the two as a pair.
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
  // Outside maker mode these editors sit on a page taken out of TabControl. removeTab does not
  // delete the page, so dates loaded by SetFields are still read here and saved along with the
  // rest.
  f.Scleral = FromQDate(edt_advisor_scleral->Date());
  f.QuorelProgressive = FromQDate(edt_advisor_quorel_progressive->Date());
  f.VOK = FromQDate(edt_advisor_VOK->Date());
  return f;
}

// The counterpart of Fields: a field added to one must be added to the other, or saving an edited
// user would drop its stored value.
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
  // A missing date is passed on as nullopt, which keeps it apart from a real day through loading
  // and saving.
  const auto date = [](const std::optional<TDateTime>& d) {
    return d ? std::optional<QDate>(ToQDate(*d)) : std::nullopt;
  };
  edt_advisor_scleral->SetDate(date(f.Scleral));
  edt_advisor_quorel_progressive->SetDate(date(f.QuorelProgressive));
  edt_advisor_VOK->SetDate(date(f.VOK));
}

// The loaded Preferences are handed over together with the controls. The option is cleared on the
// result as well, whatever the check box or the loaded value says.
TClientAdvisorPreferences TFormAdvisors::PreferencesShown() const {
  TClientAdvisorPreferences p = PreferencesFromControls(Controls(), Preferences);
  if (!FMakerMode) p.OptionalParameters = false;
  return p;
}

// ButtonSaveClick uses the result without a null test, so each field that CheckAdvisorFields can
// report needs its case here.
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
  // The dates are checked before Fields is called, because Fields reads them through Date(). The
  // first invalid one stops the save, and its tab is brought forward before the editor gets the
  // focus.
  for (TDateFieldEdit* date : {edt_advisor_scleral, edt_advisor_VOK, edt_advisor_quorel_progressive}) {
    if (date->IsValid()) continue;
    // An impossible date is refused as typed, for the practitioner to mend; nothing is saved.
    ShowInformation(date->InvalidMessage());
    TabControl->setCurrentWidget(TabItemOstrevaneOnly);
    date->Editor()->setFocus();
    return false;
  }
  // Only the first problem reported is shown. The tab is switched before the focus is set, as a
  // field on a hidden page cannot show it.
  if (const auto problem = CheckAdvisorFields(Fields())) {
    ShowInformation(TranslateConstant(problem->MessageKey));
    TabControl->setCurrentIndex(0);
    RequiredField(problem->Field)->setFocus();
    return false;
  }
  // Without a Store the dialog is accepted after the checks alone, and saving is left to the
  // caller, who can use SendToServer.
  if (Store) {
    // The dialog closes only once the server holds the user: what was typed is never lost to a failed save.
    try {
      // FUserID goes in by reference, and Execute reads it back after the dialog is accepted.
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
  // Preferences takes over the shown values before the save and keeps them even if the save fails;
  // a new attempt reads the controls again.
  Preferences = PreferencesShown();
  return SaveAdvisor(Module, UserID, Fields(), Preferences);
}

// UserID is 0 for a new user. It is written only after acceptance, so a cancelled dialog leaves
// the caller's value alone.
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
  // The record is read before the dialog exists; an exception from the module reaches the caller
  // and no window appears.
  if (UserID != 0) user = module.UserData(UserID);
  // The maker flag and the mode given to Prepare come from the same value, so the tabs removed by
  // the constructor agree with the controls that Prepare hides.
  TFormAdvisors form(nullptr, mode == TAdvisorType::atOstrevane);
  form.Prepare(UserID, mode, UserID != 0 ? &user : nullptr, stationTopograph);
  CentreOnMainWindow(&form);
  // Set before exec, so that ButtonSaveClick saves while the dialog is still open. The pointer is
  // borrowed from the global module.
  form.Store = &module;
  if (form.exec() != QDialog::Accepted) return false;
  UserID = form.FUserID;
  return true;
}
