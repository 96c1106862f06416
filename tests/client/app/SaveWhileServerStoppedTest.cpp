// The practitioner and wearer dialogs of the shipped program with the real server stopped at "Enregistrer": the
// dialog stays open with what was typed and says nothing was stored; with the server back, saving stores it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <string>

#include "MainWindowOverServer.h"
#include "UnitFormAdvisors.h"
#include "UnitFormWearer.h"
#include "WhenModal.h"

namespace {

class SaveWhileServerStopped : public TMainWindowOverServer {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SetUpStation());
    TFormMainOptions options;
    options.StartProbe = false;
    options.StartReceiver = false;
    ASSERT_NO_FATAL_FAILURE(StartWindow(options));
  }

  // Types over the whole text of a field.
  static void TypeOver(QLineEdit* Field, const QString& Text) {
    Field->setFocus();
    QTest::keyClick(Field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(Field, Text);
  }

  // The server stopped by its pid, Save clicked: the dialog stays with the typed text and the message; the server
  // back on the same data and port, Save clicked again closes the dialog.
  void SaveWithTheServerStoppedThenBack(QDialog& Dialog, QPushButton* Save, QLineEdit* Field, const QString& Typed,
                                        const std::string& MessageKey) {
    TypeOver(Field, Typed);
    ASSERT_TRUE(Server->Stop().has_value());
    Dialogs->Shown.clear();
    QTest::mouseClick(Save, Qt::LeftButton);
    EXPECT_TRUE(Dialog.isVisible());
    EXPECT_EQ(Field->text(), Typed);
    ASSERT_EQ(Dialogs->Shown.size(), 1u) << Shown();
    EXPECT_EQ(Dialogs->Shown[0].rfind(TranslateConstant(MessageKey), 0), 0u) << Dialogs->Shown[0];

    Server->Start();
    ASSERT_TRUE(Server->WaitReady()) << ReadAll(Home->Path / "stderr.txt");
    // Another test may take the freed port before the server binds it again: the station follows it there.
    Module.DSRestConnection1.Port = Server->Port();
    ::setenv("TESSALUNE_REST_PORT", std::to_string(Server->Port()).c_str(), 1);
    Dialogs->Shown.clear();
    QTest::mouseClick(Save, Qt::LeftButton);
    EXPECT_TRUE(Dialogs->Shown.empty()) << Shown();
    EXPECT_FALSE(Dialog.isVisible());
  }
};

}  // namespace

TEST_F(SaveWhileServerStopped, TheWearerDialogKeepsWhatWasTypedUntilTheServerStoresIt) {
  QListView* wearers = Window->LvWearers;
  QModelIndex row;
  for (int r = 0; r < wearers->model()->rowCount(); ++r)
    if (wearers->model()->index(r, 0).data().toString().startsWith(QStringLiteral("Bernard")))
      row = wearers->model()->index(r, 0);
  ASSERT_TRUE(row.isValid());
  QTest::mouseClick(wearers->viewport(), Qt::LeftButton, {}, wearers->visualRect(row).center());
  ASSERT_EQ(Window->Controller().SelectedWearerId(), WearerId);
  TWhenModal<TFormWearer> dialog([&](TFormWearer& Form) {
    SaveWithTheServerStoppedThenBack(Form, Form.ButtonSave, Form.edtWearerFirstname, QStringLiteral("Lucienne"),
                                     "WearerNotStored");
  });
  QTest::mouseClick(Window->ButtonUpdateWearer, Qt::LeftButton);
  ASSERT_TRUE(dialog.Seen);
  EXPECT_EQ(Module.WearerData(WearerId)["wearer_firstname"], "Lucienne");
  EXPECT_EQ(Window->LabelWearerDetails->text(), QStringLiteral("Bernard Lucienne"));
}

TEST_F(SaveWhileServerStopped, ThePractitionerDialogKeepsWhatWasTypedUntilTheServerStoresIt) {
  auto* symbol = Window->findChild<QWidget*>(QStringLiteral("ImageSymbolUser"));
  ASSERT_TRUE(symbol && symbol->isVisible());
  TWhenModal<TFormAdvisors> dialog([&](TFormAdvisors& Form) {
    // The fields a practitioner must give, then the city, which the stopped server does not get.
    TypeOver(Form.edt_advisor_phone, QStringLiteral("0472000000"));
    TypeOver(Form.edt_advisor_account_number, QStringLiteral("C-77"));
    TypeOver(Form.edt_advisor_postal_code, QStringLiteral("38000"));
    SaveWithTheServerStoppedThenBack(Form, Form.ButtonSave, Form.edt_advisor_city, QStringLiteral("Grenoble"),
                                     "AdvisorNotStored");
  });
  QTest::mouseDClick(symbol, Qt::LeftButton);
  ASSERT_TRUE(dialog.Seen);
  EXPECT_EQ(Module.UserData(UserId)["city"], "Grenoble");
}
