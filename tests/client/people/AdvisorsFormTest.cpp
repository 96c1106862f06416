// The practitioner dialog's widgets over its flow: the preference combos, the user modes, the save checks.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <cmath>

#include "../../fitting/FakeClientServices.h"
#include "PeopleTestSupport.h"
#include "UnitFormAdvisors.h"
#include "UnitLens.h"
#include "UnitMaterials.h"
#include "UnitTranslations.h"
#include "UnitComboboxHelper.h"
#include "UnitWidgetSinks.h"

#include <QApplication>
#include <QtTest/QTest>

using nlohmann::ordered_json;

namespace {

// Gives each test its own fake services and dialog scope, so the messages recorded in Dialogs
// start afresh. The tests drive the real form through its widgets and read the results back from
// them.
class AdvisorsForm : public ::testing::Test {
 protected:
  // Runs once for the whole suite: the tests read the catalogue and the materials, and have no
  // need to load them again.
  static void SetUpTestSuite() {
    LensCatalog.Load();
    BuildMaterialsTable();
  }
  FakeClientServices Services;
  TClientServicesScope Scope{Services};
  TDialogsScope Dialogs;
};

// Turns preferences into a user as the dialog receives it, by writing them with UserJson first.
// The first name stays empty, and so do all dates but the scleral one.
ordered_json StoredUser(const TClientAdvisorPreferences& Prefs) {
  TAdvisorFields f;
  f.Lastname = "Durand";
  f.Phone = "0102";
  f.AccountNumber = "7";
  f.PostalCode = "69003";
  f.City = "Lyon";
  f.Scleral = EncodeDate(2018, 2, 1);
  ordered_json user = UserJson(9, f, Prefs);
  // The dialog is given the identifier as "ID", while UserJson writes "id". Json keys are
  // case-sensitive, so both would be present if the first were not erased.
  user.erase("id");
  user["ID"] = 9;
  return user;
}

}  // namespace

TEST_F(AdvisorsForm, ANewUserInTheOpticiansMode) {
  TFormAdvisors form(nullptr, false);
  // The id 0 and the null user open the form for a new user. The last argument is the station's
  // topographer.
  form.Prepare(0, TAdvisorType::atOptician, nullptr, 2);
  EXPECT_EQ(form.windowTitle(), "Nouvel utilisateur");
  EXPECT_EQ(form.LabelLastname->text(), "Nom du magasin");
  EXPECT_EQ(form.LabelFirstname->text(), "Nom de l'utilisateur");
  EXPECT_EQ(form.edt_advisor_text_orthok->toPlainText().toStdString(), TranslateConstant("DefaultInfoOrthoK"));
  EXPECT_EQ(form.edt_advisor_country->text(), "France (metropole)");
  // The maker's tab, the optional parameters and the bitoric notation are not offered.
  EXPECT_EQ(form.TabControl->indexOf(form.TabItemOstrevaneOnly), -1);
  // The form is not shown in this test, so isVisible() would be false for every widget. isHidden()
  // tells the ones that were hidden explicitly.
  EXPECT_TRUE(form.CheckBoxOptionalParameters->isHidden());
  EXPECT_TRUE(form.ComboBoxParallelBitoricInput->isHidden());
  EXPECT_FALSE(form.CheckBoxOptionalParameters->isEnabled());
  // The station's first topographer is preselected.
  EXPECT_EQ(TComboSink(form.ComboBoxTopograph).ItemTag(form.ComboBoxTopograph->currentIndex()), 2);
  EXPECT_EQ(form.ComboBoxPreferedLensRigidUni->count(), 2);
  EXPECT_GT(form.ComboBoxDefaultMaterialRigidUni->count(), 0);
  // No scale by default; choosing one shows its values, the first selected.
  EXPECT_EQ(form.ComboBoxVisualAcuityScaleVL->currentIndex(), -1);
  EXPECT_EQ(form.ComboBoxVisualAcuityScaleVLPreview->count(), 0);
  // Changing the index emits the combo's change signal, and this is what fills the preview.
  form.ComboBoxVisualAcuityScaleVL->setCurrentIndex(0);
  EXPECT_GT(form.ComboBoxVisualAcuityScaleVLPreview->count(), 0);
  EXPECT_EQ(form.ComboBoxVisualAcuityScaleVLPreview->currentIndex(), 0);
}

// The first save finds every required field empty and reports the last name alone. The second has
// all but the city, and the third is accepted although the first name and mail are still empty.
TEST_F(AdvisorsForm, SavingChecksTheFieldsInOrderAndFocusesTheFirstEmptyOne) {
  TFormAdvisors form(nullptr, false);
  form.Prepare(0, TAdvisorType::atOptician, nullptr, 4);
  // A widget can take the focus only in a shown, active window.
  form.show();
  form.activateWindow();
  EXPECT_FALSE(form.ButtonSaveClick());
  ASSERT_EQ(Dialogs.Dialogs->Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Dialogs->Messages[0], "Vous devez renseigner le nom de l'utilisateur.");
  // Some platforms do not activate a test window, and then no widget has the focus. That case is
  // accepted too.
  EXPECT_TRUE(form.edt_advisor_lastname->hasFocus() || QApplication::focusWidget() == nullptr);
  form.edt_advisor_lastname->setText("Durand");
  form.edt_advisor_phone->setText("0102");
  form.edt_advisor_account_number->setText("7");
  form.edt_advisor_postal_code->setText("69003");
  EXPECT_FALSE(form.ButtonSaveClick());
  EXPECT_EQ(Dialogs.Dialogs->Messages.back(), "Vous devez renseigner la ville de l'utilisateur.");
  EXPECT_EQ(form.RequiredField(TAdvisorField::City), form.edt_advisor_city);
  form.edt_advisor_city->setText("Lyon");
  EXPECT_TRUE(form.ButtonSaveClick());
  EXPECT_EQ(form.result(), QDialog::Accepted);
}

// Takes the preferences from json into the widgets and back, with values that differ from one
// another so that a mix-up between combos would show.
TEST_F(AdvisorsForm, AnExistingUsersPreferencesAreShownAndTakenBack) {
  // Comes before the form is built, so that it is created and prepared with the maker's mode
  // already on.
  Services.SetMakerMode(true);
  TClientAdvisorPreferences prefs;
  prefs.SetDefault();
  prefs.Topograph = 3;
  prefs.PreferedLensRigidUni = 4;
  prefs.PreferedLensVOKMyopia = 36;
  prefs.MyopiaControl = true;
  prefs.OptionalParameters = true;
  prefs.DefaultMaterialOrthok = matOPT100;
  prefs.FirstIntentionDiameter = 9.65f;  // not among the listed diameters
  const ordered_json user = StoredUser(prefs);

  TFormAdvisors form(nullptr, true);
  form.Prepare(9, TAdvisorType::atOstrevane, &user, 2);
  EXPECT_EQ(form.windowTitle(), "Modification de l'utilisateur");
  EXPECT_NE(form.TabControl->indexOf(form.TabItemOstrevaneOnly), -1);
  EXPECT_EQ(form.edt_advisor_lastname->text(), "Durand");
  EXPECT_EQ(TComboSink(form.ComboBoxTopograph).ItemTag(form.ComboBoxTopograph->currentIndex()), 3);
  EXPECT_TRUE(form.CheckBoxMyopiaControl->isChecked());
  EXPECT_TRUE(form.CheckBoxOptionalParameters->isChecked());
  // 9.65 matches no entry, and the combo is left without a selection instead of taking the nearest
  // one.
  EXPECT_EQ(form.ComboBoxFirstIntentionDiameter->currentIndex(), -1);
  EXPECT_EQ(ComboTagString(form.ComboBoxDefaultMaterialOrthok, -1), "matOPT100");
  EXPECT_GT(form.ComboBoxDefaultColorODOrthok->count(), 0);

  // Read from the widgets, not from the json given to Prepare. A value the form cannot show is
  // therefore lost, as the diameter below becomes NaN.
  const TClientAdvisorPreferences shown = form.PreferencesShown();
  EXPECT_EQ(shown.Topograph, 3);
  EXPECT_EQ(shown.PreferedLensRigidUni, 4);
  EXPECT_EQ(shown.PreferedLensVOKMyopia, 36);
  EXPECT_EQ(shown.DefaultMaterialOrthok, matOPT100);
  // No diameter is selected, so none is stored.
  EXPECT_TRUE(std::isnan(shown.FirstIntentionDiameter));
  const TAdvisorFields fields = form.Fields();
  // Fatal, because the next line dereferences the optional. VOK had no date and comes back empty.
  ASSERT_TRUE(fields.Scleral);
  EXPECT_DOUBLE_EQ(*fields.Scleral, EncodeDate(2018, 2, 1));
  EXPECT_FALSE(fields.VOK);

  // A diameter of the list is selected by its value.
  form.ComboBoxFirstIntentionDiameter->setCurrentIndex(2);
  EXPECT_NEAR(form.PreferencesShown().FirstIntentionDiameter,
              TComboSink(form.ComboBoxFirstIntentionDiameter).ItemTagFloat(2), 1e-6);
  // Choosing another material offers that material's tints.
  ASSERT_GT(form.ComboBoxDefaultMaterialOrthok->count(), 1);
  // Picks whichever of the first two entries is not current, since selecting the current index
  // again would emit no change signal.
  form.ComboBoxDefaultMaterialOrthok->setCurrentIndex(form.ComboBoxDefaultMaterialOrthok->currentIndex() == 0 ? 1 : 0);
  EXPECT_EQ(form.PreferencesShown().DefaultMaterialOrthokColorOD, NoMaterialOrColor);
}

TEST_F(AdvisorsForm, TheCountryFieldAndList) {
  TFormAdvisors form(nullptr, false);
  form.Prepare(0, TAdvisorType::atOptician, nullptr, 4);
  form.edt_advisor_country->clear();
  // Typed text moves the list to a matching country and stays as typed: after "Suis" the list
  // shows Suisse, the field still "Suis".
  QTest::keyClicks(form.edt_advisor_country, "Suis");
  EXPECT_EQ(form.ComboBoxPays->currentText(), "Suisse");
  EXPECT_EQ(form.edt_advisor_country->text(), "Suis");
  // Emitted by hand because QComboBox sends activated for a user's choice, not for
  // setCurrentIndex.
  emit form.ComboBoxPays->activated(8);
  EXPECT_EQ(form.edt_advisor_country->text(), "Allemagne");
  // Phones take digits and "+-( )" only; the postal code six characters.
  form.edt_advisor_phone->clear();
  // Typed key by key, as a QLineEdit filters what the user enters but does not validate setText.
  // Of these characters the "a" is dropped and the rest stay.
  QTest::keyClicks(form.edt_advisor_phone, "+33 (4) a-7");
  EXPECT_EQ(form.edt_advisor_phone->text(), "+33 (4) -7");
  form.edt_advisor_postal_code->setText("12345678");
  EXPECT_EQ(form.edt_advisor_postal_code->text(), "123456");
}

TEST_F(AdvisorsForm, TheDialogsSpeakTheInterfaceLanguage) {
  SetLanguageFolder(std::filesystem::path(TESSALUNE_SOURCE_DIR) / "resources" / "languages");
  ASSERT_TRUE(RegisterEnglishLanguageFile());
  // Set before the form is built, so its captions are taken in English.
  SetTranslationLanguage(LanguageEnglish);
  TFormAdvisors form(nullptr, false);
  form.Prepare(0, TAdvisorType::atOphtalmologist, nullptr, 4);
  // French comes back before the checks. The captions already stand in the widgets and stay
  // English, and later tests find the usual language.
  SetTranslationLanguage(LanguageFrench);
  EXPECT_EQ(form.windowTitle(), "New user");
  EXPECT_EQ(form.LabelLastname->text(), "Name");
  EXPECT_EQ(form.ButtonSave->text(), "Save");
  EXPECT_EQ(form.TabControl->tabText(0), "General information");
  // Every caption of these dialogs has its English text.
  const TLanguageTable english = ParseLanguageText(ReadAll(LanguageFolder() / "English.lng"));
  EXPECT_TRUE(english.Problems.empty());
  for (const std::string& key : FrenchTable().Keys) {
    // rfind with position 0 keeps the keys that begin with "People".
    if (key.rfind("People", 0) == 0) {
      EXPECT_TRUE(english.Constants.count(key)) << key;
    }
  }
}
