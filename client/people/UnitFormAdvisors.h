#pragma once
// The practitioner dialog: identity, preferences, lens texts and the maker's training dates of one user.
#include <QDialog>

#include <cstdint>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "UnitAdvisorPreferences.h"
#include "UnitCommonTypes.h"
#include "UnitFormAdvisorsFlow.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWidget;
class TComboSink;
class TDateFieldEdit;
namespace Ui {
class FormAdvisors;
}

class TFormAdvisors : public QDialog {
  Q_OBJECT
 public:
  explicit TFormAdvisors(QWidget* Parent = nullptr, bool MakerMode = false);
  ~TFormAdvisors() override;

  // Creates the dialog and shows it modally; "Enregistrer" sends the user and closes the dialog once the server
  // stored it (a failed save keeps it open with what was typed). True when stored; for a new user (UserID 0)
  // UserID then holds the server's id.
  static bool Execute(std::int32_t& UserID);

  // The form for that user (0: a new one) in a user mode; User is the server's object of an existing user
  // (a missing member raises EAdvisorUserError). StationTopograph is preselected for a new user.
  void Prepare(std::int32_t UserID, TAdvisorType Mode, const nlohmann::ordered_json* User,
               std::int32_t StationTopograph);
  TAdvisorFields Fields() const;
  void SetFields(const TAdvisorFields& Fields);
  // The preferences as the controls show them.
  TClientAdvisorPreferences PreferencesShown() const;
  // "Enregistrer": the first empty required field gets its message and the focus; all filled, the user is sent
  // through Store (when set) and the dialog is accepted once it is stored. Returns whether it was.
  bool ButtonSaveClick();
  // After acceptance: the user to the server (False when it refused).
  bool SendToServer(TClientModuleVusk& Module, std::int32_t& UserID);
  QWidget* RequiredField(TAdvisorField Field) const;

  TClientAdvisorPreferences Preferences;
  std::int32_t FUserID = 0;
  // The module "Enregistrer" stores through; none: the caller sends after acceptance (SendToServer).
  TClientModuleVusk* Store = nullptr;

  QTabWidget* TabControl;
  QWidget *TabItemMain, *TabItem1, *TabItemLensInfo, *TabItemOstrevaneOnly;
  QLabel *LabelLastname, *LabelFirstname, *LabelTextScleral, *LabelParallelBitoricInput;
  QLineEdit *edt_advisor_lastname, *edt_advisor_firstname, *edt_advisor_postal_code, *edt_advisor_city,
      *edt_advisor_country, *edt_advisor_mail, *edt_advisor_phone, *edt_advisor_phone_2, *edt_advisor_account_number,
      *edt_advisor_notes;
  QComboBox* ComboBoxPays;
  QComboBox *ComboBoxTopograph, *ComboBoxVisualAcuityScaleVL, *ComboBoxVisualAcuityScaleVLPreview,
      *ComboBoxVisualAcuityScaleVP, *ComboBoxVisualAcuityScaleVPPreview;
  QCheckBox* CheckBoxMyopiaControl;
  QComboBox *ComboBoxDefaultMaterialOrthok, *ComboBoxDefaultColorODOrthok, *ComboBoxDefaultColorOGOrthok,
      *ComboBoxVOKMyopia;
  QComboBox *ComboBoxPreferedLensRigidMulti, *ComboBoxDefaultMaterialRigidMulti, *ComboBoxDefaultColorODRigidMulti,
      *ComboBoxDefaultColorOGRigidMulti;
  QCheckBox* CheckBoxProgressiveQuorelDiameter;
  QComboBox *ComboBoxPreferedLensRigidUni, *ComboBoxFirstIntentionDiameter, *ComboBoxDefaultMaterialRigidUni,
      *ComboBoxDefaultColorODRigidUni, *ComboBoxDefaultColorOGRigidUni;
  QCheckBox* CheckBoxOptionalParameters;
  QComboBox *ComboBoxParallelBitoricInput, *ComboBoxDefaultMaterialFlexible;
  QPlainTextEdit *edt_advisor_text_rigid, *edt_advisor_text_pliable, *edt_advisor_text_orthok,
      *edt_advisor_text_scleral;
  QLineEdit* edt_advisor_qualification;
  TDateFieldEdit *edt_advisor_scleral, *edt_advisor_VOK, *edt_advisor_quorel_progressive;
  QPushButton *ButtonSave, *ButtonCancel;

 private:
  TAdvisorPreferenceControls Controls() const;
  void CountryTyped(const QString& Text);

  std::unique_ptr<Ui::FormAdvisors> FUi;
  bool FMakerMode;
  std::vector<std::unique_ptr<TComboSink>> FSinks;
  TComboSink *FTopograph, *FScaleVL, *FScaleVP, *FBitoric, *FRigidUni, *FDiameter, *FMatRigidUni, *FColODRigidUni,
      *FColOGRigidUni, *FRigidMulti, *FMatRigidMulti, *FColODRigidMulti, *FColOGRigidMulti, *FMatFlexible, *FMatOrthok,
      *FColODOrthok, *FColOGOrthok, *FVOKMyopia;
};
