// The practitioner, wearer, record and order windows follow a language change while they are open, and their
// message boxes speak the interface language, Qt's own buttons included.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <filesystem>
#include <functional>

#include "FakeClientServices.h"
#include "RecordTestSupport.h"
#include "StandInFrames.h"
#include "UnitCaptions.h"
#include "UnitConfig.h"
#include "UnitDateFieldEdit.h"
#include "UnitFormAdvisorSelection.h"
#include "UnitFormAdvisors.h"
#include "UnitFormPrint.h"
#include "UnitFormWearer.h"
#include "UnitFrameRecord.h"
#include "UnitLens.h"
#include "UnitMaterials.h"
#include "UnitOrder.h"
#include "UnitQtDialogs.h"
#include "UnitTranslations.h"
#include "WhenModal.h"

using nlohmann::ordered_json;

namespace {

// The caption a form row shows beside its field.
QString RowLabel(QWidget* Field) {
  // Tries each form layout in the field's window, because labelForField gives null for a layout
  // that does not hold the field. The cast of null is null too, so the search simply moves on to
  // the next layout.
  for (QFormLayout* form : Field->window()->findChildren<QFormLayout*>())
    if (auto* label = qobject_cast<QLabel*>(form->labelForField(Field))) return label->text();
  // Returning a readable text instead of failing here lets the caller's comparison fail with this
  // string in its message.
  return QStringLiteral("(no row label)");
}

// The order dialog's "Exporter" is not pressed here.
struct TNoExport : IRecordExportDialog {
  void ExportRecord(const std::string&, std::int32_t, QWidget*) override {}
};

// One server process and its home folder serve the whole suite, while each test gets its own
// module, services and practitioner with a wearer. The static members hold what is shared; the
// others are rebuilt for every test.
class InterfaceLanguage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    StartSuiteServer(Home, Server, Ready);
    LensCatalog.Load();
    BuildMaterialsTable();
    SetLanguageFolder(std::filesystem::path(TESSALUNE_SOURCE_DIR) / "resources" / "languages");
    EnglishRegistered = RegisterEnglishLanguageFile();
  }
  static void TearDownTestSuite() { StopSuiteServer(Home, Server); }
  void SetUp() override {
    // A fatal failure here makes GoogleTest skip the test body, so no test runs against a server
    // that did not start. The server's stderr goes into the message to show why.
    ASSERT_TRUE(Ready) << ReadAll(Home->Path / "stderr.txt");
    ASSERT_TRUE(EnglishRegistered);
    ConnectModule(Module, *Server);
    Config().SetInstallation(TPartnerInstallation{});
    // A fatal assertion inside a helper only returns from that helper. The wrapper turns it into a
    // failure of SetUp, so no test goes on with both ids still 0.
    ASSERT_NO_FATAL_FAILURE(AddPractitionerAndWearer(Module, UserId, WearerId));
  }
  void TearDown() override {
    // The interface language outlives a test, so it is put back to French here, even when an
    // assertion ended the body early.
    SetInterfaceLanguage(LanguageFrench);
    // Module is a member of the fixture and is destroyed after TearDown, so the global pointer is
    // cleared while the object still exists.
    ClientModuleVusk = nullptr;
  }

  // A stored record of one track without lenses, for the order dialog.
  std::int32_t NewRecord() {
    // Both eyes need the same user and wearer ids, since the two are merged into one JSON record
    // before it is sent.
    TEyeData left, right;
    left.EyeSide = esLeft;
    right.EyeSide = esRight;
    left.UserId = right.UserId = UserId;
    left.WearerId = right.WearerId = WearerId;
    const ordered_json saved = Module.ServerMethodsVuskClient().SetWearerRecord(left.RecordToJson(right));
    // at() throws when the reply has no record_id, so a refused save fails the test instead of
    // passing on a made-up id.
    return saved.at("record_id").get<std::int32_t>();
  }

  static inline std::unique_ptr<TTempDir> Home;
  static inline std::unique_ptr<TServerProcess> Server;
  static inline bool Ready = false;
  static inline bool EnglishRegistered = false;
  TClientModuleVusk Module;
  FakeClientServices Services;
  // Declared after Services on purpose: members are destroyed in reverse order, so the scope ends
  // before the object it refers to.
  TClientServicesScope Scope{Services};
  TStandInRecordParts Frames;
  int UserId = 0, WearerId = 0;
};

}  // namespace

TEST_F(InterfaceLanguage, OpenWindowsSwitchToEnglishAndBack) {
  // Read fetches the text from the live window at each call, so the same entry can be checked
  // again after every language change.
  struct TCaption {
    std::function<QString(QWidget&)> Read;
    QString French, English;
  };
  struct TWindow {
    const char* Name;
    // A factory rather than a finished window, so each window is built only when its turn comes in
    // the loop.
    std::function<std::unique_ptr<QWidget>()> Open;
    std::vector<TCaption> Captions;
  };
  // These casts are unchecked. Each may be used only in the captions of the window whose Open
  // builds that very type.
  const auto advisors = [](QWidget& W) -> TFormAdvisors& { return static_cast<TFormAdvisors&>(W); };
  const auto wearer = [](QWidget& W) -> TFormWearer& { return static_cast<TFormWearer&>(W); };
  const auto editor = [](QWidget& W) -> TFrameRecord& { return static_cast<TFrameRecord&>(W); };
  const auto order = [](QWidget& W) -> TFormPrint& { return static_cast<TFormPrint&>(W); };
  const std::vector<TWindow> windows = {
      {"practitioner dialog",
       [] {
         auto form = std::make_unique<TFormAdvisors>(nullptr, true);
         form->Prepare(0, TAdvisorType::atOptician, nullptr, 4);
         return std::unique_ptr<QWidget>(std::move(form));
       },
       {{[&](QWidget& W) { return W.windowTitle(); }, "Nouvel utilisateur", "New user"},
        {[&](QWidget& W) { return advisors(W).LabelLastname->text(); }, "Nom du magasin", "Store name"},
        {[&](QWidget& W) { return RowLabel(advisors(W).edt_advisor_city); }, "Ville", "City"},
        {[&](QWidget& W) { return advisors(W).TabControl->tabText(1); }, "Préférences", "Preferences"},
        {[&](QWidget& W) { return advisors(W).ComboBoxPays->itemText(8); }, "Allemagne", "Germany"},
        {[&](QWidget& W) { return advisors(W).CheckBoxMyopiaControl->text(); }, "Contrôle de la myopie",
         "Myopia control"},
        {[&](QWidget& W) { return advisors(W).ButtonCancel->text(); }, "Annuler", "Cancel"}}},
      {"wearer dialog",
       [this] { return std::unique_ptr<QWidget>(std::make_unique<TFormWearer>(Module, 0, UserId)); },
       {{[&](QWidget& W) { return W.windowTitle(); }, "Nouveau porteur", "New wearer"},
        {[&](QWidget& W) { return RowLabel(wearer(W).edtWearerLastname); }, "Nom", "Name"},
        {[&](QWidget& W) { return RowLabel(wearer(W).DateEditWearerBirthdate); }, "Date de naissance", "Date of birth"},
        {[&](QWidget& W) { return wearer(W).ButtonConfirmNew->text(); }, "&Confirmer", "&Confirm"},
        {[&](QWidget& W) { return wearer(W).ButtonSave->text(); }, "Enregistrer", "Save"}}},
      {"record editor",
       [this] {
         auto frame = std::make_unique<TFrameRecord>(Frames);
         frame->resize(1400, 900);
         frame->Init(WearerId, 0, UserId, 1);
         return std::unique_ptr<QWidget>(std::move(frame));
       },
       {{[&](QWidget& W) { return Named<QLabel>(editor(W), "LabelEyeEnabled")->text(); }, "Oeil droit", "Right eye"},
        {[&](QWidget& W) { return Named<QPushButton>(editor(W), "LabelEyeDisabled")->text(); }, "Oeil gauche",
         "Left eye"},
        {[&](QWidget& W) { return Named<TExpander>(editor(W), "ExpanderRefra")->findChild<QToolButton*>()->text(); },
         "Réfraction", "Refraction"},
        {[&](QWidget& W) { return RowLabel(Named<TEditNumeric>(editor(W), "NbBioPup")); }, "Pupille", "Pupil"},
        {[&](QWidget& W) { return Named<QComboBox>(editor(W), "ComboBoxTypes")->itemText(0); }, "Rigides", "Rigid"},
        {[&](QWidget& W) { return Named<QTabBar>(editor(W), "TabControlEnabledEye")->tabText(0); }, "Première lentille",
         "First lens"},
        {[&](QWidget& W) { return Named<QLabel>(editor(W), "LabelFollowUpText")->text(); }, "Date de création",
         "Creation date"},
        {[&](QWidget& W) { return Named<QLabel>(editor(W), "LabelKeraAxe")->text(); }, "Axe:", "Axis:"},
        {[&](QWidget& W) { return Named<QPushButton>(editor(W), "ButtonPrintCmd")->text(); }, "Fermer et commander",
         "Close and order"}}},
      {"order dialog",
       [this] {
         // Static because the form takes it by reference and lives on after this lambda returns.
         static TNoExport noExport;
         return std::unique_ptr<QWidget>(
             std::make_unique<TFormPrint>(std::make_unique<TOrderFlow>(Module, NewRecord(), 1), noExport));
       },
       {{[&](QWidget& W) { return W.windowTitle(); }, "Commandes", "Orders"},
        {[&](QWidget& W) { return order(W).RadioButtonPrint->text(); }, "Imprimer un bon de commande",
         "Print an order form"},
        {[&](QWidget& W) { return order(W).ComboBoxOD->itemText(0); }, "Première lentille", "First lens"},
        {[&](QWidget& W) { return order(W).LabelLastPrint->text(); }, "Aucune commande imprimée", "No order printed"},
        {[&](QWidget& W) { return order(W).ButtonConfirm->text(); }, "Confirmer", "Confirm"}}},
  };
  for (const TWindow& window : windows) {
    SCOPED_TRACE(window.Name);
    // Opened before the switch, so the captions must change in a window that already exists. It is
    // destroyed at the end of the pass, before the next one opens.
    const std::unique_ptr<QWidget> shown = window.Open();
    shown->show();
    // English comes first, then French, so the record editor's eye label must read "Right eye" and
    // then "Oeil droit" again. Ending in French also means the next window opens in French.
    for (const auto& [language, english] : {std::pair{LanguageEnglish, true}, std::pair{LanguageFrench, false}}) {
      SetInterfaceLanguage(language);
      for (const TCaption& caption : window.Captions)
        EXPECT_EQ(caption.Read(*shown), english ? caption.English : caption.French);
    }
  }
}

TEST_F(InterfaceLanguage, MessageBoxesSpeakEnglishWithQtsOwnButtons) {
  // The dialogs in force are kept so that the last line of the test can put them back.
  const auto previous = SetDialogs(std::make_shared<TQtDialogs>());
  SetInterfaceLanguage(LanguageEnglish);
  struct TBox {
    QString Text;
    QStringList Buttons;
  };
  // The callback holds Seen by reference, so the TBox must be declared outside the scope of the
  // watcher that uses it.
  const auto readBox = [](TBox& Seen) {
    return [&Seen](QMessageBox& Box) {
      Seen.Text = Box.text();
      // Button texts may carry a mnemonic mark, so "&Yes" is stored as "Yes". text() returns a
      // copy, and the button itself is unchanged.
      for (QAbstractButton* b : Box.buttons()) Seen.Buttons.append(b->text().remove('&'));
      // Closes the modal box, without which the click that opened it would not return.
      Box.reject();
    };
  };

  // The wearer dialog saved without a name.
  TFormWearer wearer(Module, 0, UserId);
  wearer.show();
  TBox refusal;
  {
    // Set up before the click, because the click does not come back while the box is open.
    TWhenModal<QMessageBox> box(readBox(refusal));
    QTest::mouseClick(wearer.ButtonSave, Qt::LeftButton);
    EXPECT_TRUE(box.Seen);
  }
  EXPECT_EQ(refusal.Text, "You must enter the wearer's name.");
  EXPECT_EQ(refusal.Buttons, QStringList{"Close"});

  // The user list asks before deleting a practitioner who is not the current one.
  nlohmann::ordered_json other = {{"id", 0}, {"firstname", "Paul"}, {"lastname", "Roux"}};
  // Added before FillUsers, so that the list has a row for this practitioner.
  ASSERT_TRUE(Module.AddOrUpdateUser(other));
  TFormAdvisorSelection list(&Module);
  list.FillUsers();
  list.Flow.ActiveUserID = UserId;
  list.show();
  QPushButton* remove = nullptr;
  // The row is found by its text, so its position does not matter. The button belongs to the
  // widget set on the item, not to the item itself.
  for (int i = 0; i < list.LvUsers->count(); ++i)
    if (list.LvUsers->item(i)->text().startsWith("Roux"))
      remove = list.LvUsers->itemWidget(list.LvUsers->item(i))->findChild<QPushButton*>("TextButtonDelete");
  // Fatal, because the pointer is used on the next line.
  ASSERT_NE(remove, nullptr);
  EXPECT_EQ(remove->text(), "Delete");
  TBox question;
  {
    TWhenModal<QMessageBox> box(readBox(question));
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_TRUE(box.Seen);
  }
  EXPECT_TRUE(question.Text.startsWith("Delete the user Roux Paul")) << question.Text.toStdString();
  // Sorted so that the comparison does not depend on the order in which the box reports its
  // buttons.
  question.Buttons.sort();
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(question.Buttons, (QStringList{"No", "Yes"}));
  SetDialogs(previous);
}
