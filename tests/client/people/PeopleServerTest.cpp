// The people dialogs against the real server: what they send is what the server stores and answers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeySequence>
#include <QLocale>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>

#include "PeopleTestSupport.h"
#include "UnitDateFieldEdit.h"
#include "UnitFormAdvisorSelection.h"
#include "UnitFormAdvisorsFlow.h"
#include "UnitFormWearer.h"
#include "UnitFormWearerFlow.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest/QTest>

#include "UnitFormAdvisors.h"
#include "UnitLens.h"
#include "UnitMaterials.h"
#include "UnitCaptions.h"
#include "UnitTranslations.h"

#include <QPlainTextEdit>
#include <QCheckBox>
#include <QComboBox>

#include <filesystem>
#include <functional>

using nlohmann::ordered_json;

namespace {

// Drives the practitioner and wearer dialogs, and the flows beneath them, against one real server
// started for the whole suite, then reads the stored records back through the same client module.
// Each fixture test connects its own module, but the server is shared, so practitioners saved by
// an earlier test can still be listed: tests use last names of their own and find rows by id.
// Messages and questions are recorded in Dialogs, which also supplies the scripted answer. The one
// test without the fixture talks to a scripted server that refuses each request.
class PeopleServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { TRealServerSuite::Start(); }
  static void TearDownTestSuite() { TRealServerSuite::Stop(); }
  void SetUp() override {
    // A fatal failure in SetUp skips the test body, so no test runs against a server that did not
    // start; the server's error output is printed as the reason.
    ASSERT_TRUE(TRealServerSuite::Ready) << ReadAll(TRealServerSuite::Home->Path / "stderr.txt");
    TRealServerSuite::Connect(Module);
  }
  // The scope ends here, while the module and the services object it was built on are still alive.
  void TearDown() override { Services.reset(); }

  // Saves a practitioner with id 0, which SaveAdvisor replaces by the server's id. The expectation
  // is not fatal, as gtest's ASSERT macros cannot be used in a function that returns a value, so
  // after a failed save the caller still goes on with the returned id. The last name also makes
  // the account number: "ListFree" gives "A-ListFree".
  std::int32_t NewUser(const std::string& Lastname) {
    TAdvisorFields f;
    f.Lastname = Lastname;
    f.Firstname = "Anne";
    f.Phone = "0102030405";
    f.AccountNumber = "A-" + Lastname;
    f.PostalCode = "69003";
    f.City = "Lyon";
    TClientAdvisorPreferences prefs;
    prefs.SetDefault();
    std::int32_t id = 0;
    EXPECT_TRUE(SaveAdvisor(Module, id, f, prefs));
    return id;
  }

  // Takes the same steps as the dialog: Save, the answer to the namesakes question, then Send.
  // ConfirmNew is called whether or not Save found a namesake, because Send returns false while
  // the flow waits at the Duplicates step.
  std::int32_t NewWearer(std::int32_t User, const std::string& First, const std::string& Last) {
    TWearerFlow flow(Module, 0, User);
    TWearerFields f{First, Last, "", ""};
    EXPECT_EQ(flow.Save(f), "");
    flow.ConfirmNew();
    std::int32_t id = 0;
    EXPECT_TRUE(flow.Send(f, id));
    return id;
  }

  // The declaration order matters: ModuleServices is built on Module, and Services on
  // ModuleServices, so each must exist before the next one.
  TClientModuleVusk Module;
  TClientModuleServices ModuleServices{Module};
  // Held by pointer so that TearDown can end the scope before the fixture's members are destroyed.
  std::unique_ptr<TClientServicesScope> Services = std::make_unique<TClientServicesScope>(ModuleServices);
  TDialogsScope Dialogs;
};

}  // namespace

// Saves a practitioner, reads it back, then updates it from the fields that were read, so the
// second save also shows that the read result can be sent again.
TEST_F(PeopleServer, APractitionerIsStoredAndReadBackWithEveryMember) {
  TAdvisorFields f;
  f.Lastname = "Lefèvre";
  f.Firstname = "Hélène";
  f.Phone = "+33 (0)4 78 00 00 00";
  f.AccountNumber = "C-77";
  f.PostalCode = "69003";
  f.City = "Lyon";
  f.Country = "Suisse";
  f.TextOrthok = "Nuit";
  f.Qualification = "DU";
  // Dates are optional numbers. Only this one is set; the scleral date stays empty on purpose and
  // is checked below.
  f.VOK = EncodeDate(2021, 6, 14);
  TClientAdvisorPreferences prefs;
  prefs.SetDefault();
  // These two values are set after SetDefault, so they test what was loaded rather than what a
  // fresh object already holds.
  prefs.Topograph = 2;
  prefs.MyopiaControl = true;
  std::int32_t id = 0;
  ASSERT_TRUE(SaveAdvisor(Module, id, f, prefs));
  ASSERT_GT(id, 0);

  std::string text;
  // FieldsFromUser returns the fields and also fills text with the stored preferences, which Load
  // reads below.
  const TAdvisorFields back = FieldsFromUser(Module.UserData(id), text);
  EXPECT_EQ(back.Lastname, f.Lastname);
  EXPECT_EQ(back.Firstname, f.Firstname);
  EXPECT_EQ(back.Phone, f.Phone);
  EXPECT_EQ(back.Country, "Suisse");
  EXPECT_EQ(back.Qualification, "DU");
  // Fatal, because the next line dereferences the optional.
  ASSERT_TRUE(back.VOK);
  EXPECT_DOUBLE_EQ(*back.VOK, EncodeDate(2021, 6, 14));
  // A date never given comes back empty, not as a date of value zero.
  EXPECT_FALSE(back.Scleral);
  TClientAdvisorPreferences reread;
  reread.Load(text);
  // Comparing the two JSON forms covers the whole set of preferences in one check.
  EXPECT_EQ(reread.AsJSON(), prefs.AsJSON());

  // An update keeps the id.
  std::int32_t same = id;
  TAdvisorFields changed = back;
  changed.City = "Villeurbanne";
  ASSERT_TRUE(SaveAdvisor(Module, same, changed, reread));
  EXPECT_EQ(same, id);
  EXPECT_EQ(FieldsFromUser(Module.UserData(id), text).City, "Villeurbanne");
}

// Follows the flow through its steps: Save leads to Duplicates when the name exists, CancelNew
// returns to Editing, and ConfirmNew lets Send store the wearer.
TEST_F(PeopleServer, NamesakesAreShownBeforeANewWearerIsSaved) {
  const std::int32_t user = NewUser("Namesakes");
  const std::int32_t first = NewWearer(user, "Paul", "Martinez");
  ASSERT_GT(first, 0);

  TWearerFlow flow(Module, 0, user);
  // The stored namesake has no birth date and this one has, yet it is still proposed: a different
  // birth date does not rule a namesake out.
  const TWearerFields f{"Paul", "Martinez", "05/03/2019", ""};
  // The empty string means that Save found no error in the fields. It does not mean the wearer may
  // be sent; the step tells that.
  EXPECT_EQ(flow.Save(f), "");
  ASSERT_EQ(flow.Step(), TWearerFlow::TStep::Duplicates);
  ASSERT_EQ(flow.Duplicates().size(), 1u);
  EXPECT_EQ(flow.Duplicates()[0].Text, "Paul Martinez");
  EXPECT_EQ(flow.Duplicates()[0].Id, first);
  std::int32_t id = 0;
  EXPECT_FALSE(flow.Send(f, id));  // nothing is sent before the practitioner answers

  flow.CancelNew();
  EXPECT_EQ(flow.Step(), TWearerFlow::TStep::Editing);
  // After a cancel the question is put again on the next Save: the earlier search does not count
  // as an answer.
  EXPECT_EQ(flow.Save(f), "");
  EXPECT_EQ(flow.Step(), TWearerFlow::TStep::Duplicates);
  flow.ConfirmNew();
  ASSERT_TRUE(flow.Send(f, id));
  // A new, higher id shows that a second record was made and the namesake was not overwritten.
  EXPECT_GT(id, first);
  EXPECT_EQ(Module.WearerData(id)["wearer_birthdate"], "05/03/2019");

  // An existing wearer is saved without the question, namesakes or not.
  TWearerFlow existing(Module, first, user);
  // Load takes the fields from the server, so saving them back changes nothing and only the path
  // through the flow is tested.
  const TWearerFields loaded = existing.Load();
  EXPECT_EQ(loaded.Lastname, "Martinez");
  EXPECT_EQ(existing.Save(loaded), "");
  EXPECT_EQ(existing.Step(), TWearerFlow::TStep::Accepted);
  std::int32_t same = first;
  EXPECT_TRUE(existing.Send(loaded, same));
  EXPECT_EQ(same, first);

  // The last name is required.
  TWearerFlow empty(Module, 0, user);
  // A last name made of spaces counts as missing. The result is a caption's key, not the text
  // shown, and the step stays at Editing so the fields can be corrected.
  EXPECT_EQ(empty.Save({"Paul", "  ", "", ""}), "WearerLastnameNeeded");
  EXPECT_EQ(empty.Step(), TWearerFlow::TStep::Editing);
}

TEST_F(PeopleServer, TheWearerDialogShowsTheLayerAndStoresTheBirthDateDayFirst) {
  // A station whose locale writes dates month first.
  const QLocale previous;
  // The default locale applies to the whole process, which is why the previous one is kept and put
  // back at the end.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  const std::int32_t user = NewUser("WearerDialog");
  // Stored first so that saving the same name in the dialog finds exactly one namesake.
  NewWearer(user, "Léa", "Bonnard");

  TFormWearer form(Module, 0, user);
  form.Prepare();
  EXPECT_EQ(form.windowTitle(), "Nouveau porteur");
  form.edtWearerLastname->setText("Bonnard");
  form.edtWearerFirstname->setText("Léa");
  // 9 January tells the two orders apart: day first it is 09/01/2012, month first it would be
  // 01/09/2012.
  form.DateEditWearerBirthdate->SetDate(QDate(2012, 1, 9));
  // Because of the namesake this save does not close the dialog: it turns the stack to the list of
  // wearers and disables the edit page behind it.
  form.ButtonSaveClick();
  auto* stack = form.findChild<QStackedWidget*>();
  EXPECT_EQ(stack->currentWidget(), form.LayoutWearers);
  EXPECT_FALSE(form.LayoutWearerEdit->isEnabled());
  ASSERT_EQ(form.ListBoxWearers->count(), 1);
  EXPECT_EQ(form.ListBoxWearers->item(0)->text(), "Léa Bonnard");
  EXPECT_EQ(form.ListBoxWearers->currentRow(), 0);
  // The dialog must not be accepted while the question waits, or its caller would take the wearer
  // as saved.
  EXPECT_NE(form.result(), QDialog::Accepted);
  // The buttons read "Confirmer" and "Annuler", their first letter the mnemonic (no ampersand shown).
  EXPECT_EQ(QKeySequence::mnemonic(form.ButtonConfirmNew->text()), QKeySequence(Qt::ALT | Qt::Key_C));
  // The ampersand that marks the mnemonic is part of the button's text, so it is removed before
  // the comparison.
  EXPECT_EQ(form.ButtonCancelNew->text().remove('&'), "Annuler");
  EXPECT_EQ(QKeySequence::mnemonic(form.ButtonCancelNew->text()), QKeySequence(Qt::ALT | Qt::Key_A));

  form.ButtonCancelNewClick();
  EXPECT_EQ(stack->currentWidget(), form.LayoutWearerEdit);
  EXPECT_TRUE(form.LayoutWearerEdit->isEnabled());
  // Saved again after the cancel, which brings the question back; only the confirmation that
  // follows accepts the dialog.
  form.ButtonSaveClick();
  form.ButtonConfirmNewClick();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  const std::int32_t id = form.StoredId();
  ASSERT_NE(id, 0);
  EXPECT_EQ(Module.WearerData(id)["wearer_birthdate"], "09/01/2012");

  // Reopened, the date shows again; a stored text that is no date is kept as it was.
  TFormWearer again(Module, id, user);
  again.Prepare();
  EXPECT_EQ(again.windowTitle(), "Modification du porteur");
  EXPECT_EQ(again.DateEditWearerBirthdate->Date(), QDate(2012, 1, 9));
  again.SetFields({"Léa", "Bonnard", "vers 2012", ""});
  EXPECT_EQ(again.Fields().Birthdate, "vers 2012");
  QLocale::setDefault(previous);
}

namespace {

// Stores a wearer directly through the module, without the dialog or its namesakes question, so a
// case can start from a chosen birth date text. AddOrUpdateWearer writes the new id into the
// object it is given, and the id is read from there.
std::int32_t StoredWearer(TClientModuleVusk& Module, std::int32_t User, const std::string& Last,
                          const std::string& Birthdate) {
  ordered_json w{{"id", 0},
                 {"advisor_id", User},
                 {"wearer_firstname", "Léa"},
                 {"wearer_lastname", Last},
                 {"wearer_birthdate", Birthdate},
                 {"wearer_notes", ""}};
  EXPECT_TRUE(Module.AddOrUpdateWearer(w));
  return w["id"].get<std::int32_t>();
}

// Shows a window and waits until it is active, since focusWidget() gives the widgets here their
// keys only once the window has the focus. The assertion ends this helper alone, not the test that
// called it.
void ShowActive(QWidget& Window) {
  Window.show();
  QApplication::setActiveWindow(&Window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
}

// From the focus on Order's first widget, Tab goes through the others in order and Shift+Tab back.
void ExpectTabGoes(const std::vector<QWidget*>& Order) {
  // Order[0] must already have the focus, so the checks start at 1: three widgets give two Tabs,
  // then two Shift+Tabs. Each key goes to the widget that really has the focus, so after one wrong
  // stop the later checks follow the actual path.
  for (std::size_t i = 1; i < Order.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Order[i])
        << "Tab " << i << " went to " << QApplication::focusWidget()->objectName().toStdString();
  }
  // The index is unsigned, so the loop stops above 0 and compares with i - 1; the last step, i =
  // 1, checks the return to Order[0].
  for (std::size_t i = Order.size() - 1; i > 0; --i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), Order[i - 1]) << "Shift+Tab " << i;
  }
}

// A key press or a click on one of the field's buttons, as the practitioner would.
struct TDateAction {
  // Kind comes first so that {TDateAction::Erase} is enough to write an action; Text is read for
  // Type only.
  enum { Type, Erase, Clear } Kind;
  const char* Text = "";
};

}  // namespace

// Each case opens the dialog, reaches the date with Tab, acts on it as a user would and saves,
// then compares the server's record with the expected text.
TEST_F(PeopleServer, TheBirthDateTypedInTheWearerDialogIsTheDateStored) {
  const std::int32_t user = NewUser("DateTyping");
  struct Case {
    const char* Name;
    const char* Stored;  // nullptr: a new wearer
    TDateAction Action;
    const char* Expected;  // nullptr: refused, the stored date stays
  };
  // Accepted input is normalised to two-digit day and month: "09012012" becomes 09/01/2012 and
  // "3.2.2011" becomes 03/02/2011. "01132011" reads as day 1 of month 13 and is refused, like 31
  // February.
  const Case cases[] = {
      {"typed with slashes into an empty field", nullptr, {TDateAction::Type, "09/01/2012"}, "09/01/2012"},
      {"typed without separators", nullptr, {TDateAction::Type, "09012012"}, "09/01/2012"},
      {"typed over a stored date", "03/01/2000", {TDateAction::Type, "03/02/2011"}, "03/02/2011"},
      {"typed with other separators", "03/01/2000", {TDateAction::Type, "3.2.2011"}, "03/02/2011"},
      {"an impossible date", "03/01/2000", {TDateAction::Type, "31/02/2011"}, nullptr},
      {"an impossible month", nullptr, {TDateAction::Type, "01132011"}, nullptr},
      {"erased", "03/01/2000", {TDateAction::Erase}, ""},
      {"cleared by its button", "03/01/2000", {TDateAction::Clear}, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The recorder outlives each case, and the checks below count messages, so it must start
    // empty.
    Dialogs.Dialogs->Messages.clear();
    // Gives DateeA, DateeB and so on. A name of its own keeps each case clear of the namesakes
    // question, which would stop the save before the dialog is accepted.
    const std::string last = "Datee" + std::string(1, static_cast<char>('A' + n++));
    // Id 0 opens the dialog for a new wearer; otherwise the wearer is stored first with the case's
    // date.
    std::int32_t id = c.Stored ? StoredWearer(Module, user, last, c.Stored) : 0;
    TFormWearer form(Module, id, user);
    form.Prepare();
    ShowActive(form);
    form.edtWearerLastname->setFocus();
    if (!c.Stored) {
      QTest::keyClicks(QApplication::focusWidget(), QString::fromStdString(last));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QTest::keyClicks(QApplication::focusWidget(), "Lea");
    } else {
      // A stored wearer already has its names, so Tab passes over the last name without typing.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Fatal, because the keys that follow would otherwise go into another field.
    ASSERT_EQ(QApplication::focusWidget(), form.DateEditWearerBirthdate->Editor());
    switch (c.Action.Kind) {
      case TDateAction::Type: QTest::keyClicks(QApplication::focusWidget(), c.Action.Text); break;
      // One Backspace empties the whole date, since arriving by Tab selects the field's text. The
      // cases that type over a stored date depend on the same selection.
      case TDateAction::Erase: QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace); break;
      case TDateAction::Clear: QTest::mouseClick(form.DateEditWearerBirthdate->ClearButton(), Qt::LeftButton); break;
    }
    ASSERT_TRUE(form.ButtonSave->isVisible() && form.ButtonSave->isEnabled());
    QTest::mouseClick(form.ButtonSave, Qt::LeftButton);
    if (!c.Expected) {
      // A refusal gives one message that quotes the text as typed and the expected format, leaves
      // the dialog open and puts the focus back on the date.
      ASSERT_EQ(Dialogs.Dialogs->Messages.size(), 1u);
      EXPECT_NE(Dialogs.Dialogs->Messages[0].find(c.Action.Text), std::string::npos) << Dialogs.Dialogs->Messages[0];
      EXPECT_NE(Dialogs.Dialogs->Messages[0].find("jj/mm/aaaa"), std::string::npos) << Dialogs.Dialogs->Messages[0];
      EXPECT_NE(form.result(), QDialog::Accepted);
      EXPECT_EQ(QApplication::focusWidget(), form.DateEditWearerBirthdate->Editor());
      // What was on the server must be unchanged: the old date for a stored wearer, no wearer of
      // that name for a new one.
      if (c.Stored)
        EXPECT_EQ(Module.WearerData(id)["wearer_birthdate"], c.Stored);
      else
        EXPECT_TRUE(Module.WearersLikeList("Lea", last)["wearers_list"].empty());
      continue;
    }
    EXPECT_TRUE(Dialogs.Dialogs->Messages.empty());
    ASSERT_EQ(form.result(), QDialog::Accepted);
    // For a new wearer the id was still 0; the dialog gives the one the server assigned.
    id = form.StoredId();
    ASSERT_NE(id, 0);
    EXPECT_EQ(Module.WearerData(id)["wearer_birthdate"], c.Expected);
  }
}

// Opens the calendar once from a stored date and once from an empty field, then saves the day
// taken with Enter.
TEST_F(PeopleServer, TheCalendarOpensOnTheFieldsDateOrOnToday) {
  const std::int32_t user = NewUser("DateCalendar");
  const std::int32_t dated = StoredWearer(Module, user, "Calendrier", "03/01/2000");
  TFormWearer form(Module, dated, user);
  form.Prepare();
  ShowActive(form);
  TDateFieldEdit& field = *form.DateEditWearerBirthdate;
  QTest::mouseClick(field.CalendarButton(), Qt::LeftButton);
  ASSERT_TRUE(field.Calendar()->isVisible());
  // Read day first, 03/01/2000 is 3 January; read month first it would be 1 March, so the month
  // shown is checked too.
  EXPECT_EQ(field.Calendar()->selectedDate(), QDate(2000, 1, 3));
  EXPECT_EQ(field.Calendar()->yearShown(), 2000);
  EXPECT_EQ(field.Calendar()->monthShown(), 1);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  // Hidden explicitly so that the calendar's window cannot take the clicks meant for the dialog's
  // buttons.
  field.Calendar()->window()->hide();

  // Emptied, it opens on today; Enter takes the day.
  QTest::mouseClick(field.ClearButton(), Qt::LeftButton);
  QTest::mouseClick(field.CalendarButton(), Qt::LeftButton);
  ASSERT_TRUE(field.Calendar()->isVisible());
  EXPECT_EQ(field.Calendar()->selectedDate(), QDate::currentDate());
  // Enter goes to the calendar, which takes today's date and closes; the dialog itself is saved by
  // the click that follows.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_FALSE(field.Calendar()->isVisible());
  QTest::mouseClick(form.ButtonSave, Qt::LeftButton);
  ASSERT_EQ(form.result(), QDialog::Accepted);
  // The same id shows that the existing wearer was updated, not copied.
  EXPECT_EQ(form.StoredId(), dated);
  EXPECT_EQ(Module.WearerData(dated)["wearer_birthdate"], QDate::currentDate().toString("dd/MM/yyyy").toStdString());
}

TEST_F(PeopleServer, ANewPractitionerIsTypedFromWhereTheDialogOpensInItsTabOrder) {
  // The lens catalogue and the materials table are filled before the dialog is built, as in the
  // other tests that open it.
  LensCatalog.Load();
  BuildMaterialsTable();
  TFormAdvisors form(nullptr, false);
  form.Prepare(0, TAdvisorType::atOptician, nullptr, 2);
  ShowActive(form);
  // The keys go where the dialog put the focus: no click first.
  const char* typed[] = {"Optique Lune", "Dupont", "69000", "Lyon"};
  // No Tab comes before the first text, so "Optique Lune" lands in the last name only if the
  // dialog opened with the focus there. One Tab then leads to each next field: first name, postal
  // code, city.
  for (std::size_t i = 0; i < std::size(typed); ++i) {
    if (i > 0) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), typed[i]);
  }
  // Phone and account number are reached by a click because other fields, such as country and
  // mail, come between them and the city.
  QTest::mouseClick(form.edt_advisor_phone, Qt::LeftButton);
  QTest::keyClicks(QApplication::focusWidget(), "0478000000");
  QTest::mouseClick(form.edt_advisor_account_number, Qt::LeftButton);
  QTest::keyClicks(QApplication::focusWidget(), "C-1");
  QTest::mouseClick(form.ButtonSave, Qt::LeftButton);
  // On failure the first recorded message is printed, which tells why the save was refused.
  ASSERT_EQ(form.result(), QDialog::Accepted)
      << (Dialogs.Dialogs->Messages.empty() ? "" : Dialogs.Dialogs->Messages[0]);
  std::int32_t id = 0;
  // This dialog has no Store set, so saving only accepts it; the caller must then send the fields
  // to the server.
  ASSERT_TRUE(form.SendToServer(Module, id));
  std::string text;
  const TAdvisorFields back = FieldsFromUser(Module.UserData(id), text);
  EXPECT_EQ(back.Lastname, "Optique Lune");
  EXPECT_EQ(back.Firstname, "Dupont");
  EXPECT_EQ(back.PostalCode, "69000");
  EXPECT_EQ(back.City, "Lyon");
}

// Types three dates with an impossible one in the middle, checks that the save is refused as a
// whole, then corrects that date alone and saves.
TEST_F(PeopleServer, TheMakersTrainingDatesAreTypedAndImpossibleOnesRefused) {
  LensCatalog.Load();
  BuildMaterialsTable();
  std::int32_t id = NewUser("TrainingDates");
  ordered_json stored = Module.UserData(id);
  TFormAdvisors form(nullptr, true);
  form.Prepare(id, TAdvisorType::atOstrevane, &stored, 2);
  ShowActive(form);
  QTabBar* tabs = form.TabControl->tabBar();
  // The tab is found by its page and clicked at its centre, so the test does not depend on the
  // tab's position.
  QTest::mouseClick(tabs, Qt::LeftButton, {},
                    tabs->tabRect(form.TabControl->indexOf(form.TabItemOstrevaneOnly)).center());
  ASSERT_EQ(form.TabControl->currentWidget(), form.TabItemOstrevaneOnly);
  QTest::mouseClick(form.edt_advisor_qualification, Qt::LeftButton);
  // Tab comes before the text, so each call fills the field after the current one. Starting from
  // the qualification, the three calls reach the scleral, orthokeratology and progressive dates.
  auto type = [](const char* Text) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), Text);
  };
  type("01022018");    // scleral
  type("31/04/2021");  // orthokeratology: April has 30 days
  type("15/09/2020");  // Quorel progressive
  // Called directly for its result: false means refused. The two valid dates around the wrong one
  // must not cause further messages.
  EXPECT_FALSE(form.ButtonSaveClick());
  ASSERT_EQ(Dialogs.Dialogs->Messages.size(), 1u);
  EXPECT_NE(Dialogs.Dialogs->Messages[0].find("31/04/2021"), std::string::npos) << Dialogs.Dialogs->Messages[0];
  EXPECT_EQ(QApplication::focusWidget(), form.edt_advisor_VOK->Editor());
  std::string text;
  EXPECT_FALSE(FieldsFromUser(Module.UserData(id), text).Scleral) << "nothing stored";

  // Mended where the focus was left, the three dates are stored as typed.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(QApplication::focusWidget(), "30/04/2021");
  QTest::mouseClick(form.ButtonSave, Qt::LeftButton);
  ASSERT_EQ(form.result(), QDialog::Accepted);
  ASSERT_TRUE(form.SendToServer(Module, id));
  const TAdvisorFields back = FieldsFromUser(Module.UserData(id), text);
  // All three must be present before they are dereferenced; "01022018" is then read as 1 February
  // 2018.
  ASSERT_TRUE(back.Scleral && back.VOK && back.QuorelProgressive);
  EXPECT_DOUBLE_EQ(*back.Scleral, EncodeDate(2018, 2, 1));
  EXPECT_DOUBLE_EQ(*back.VOK, EncodeDate(2021, 4, 30));
  EXPECT_DOUBLE_EQ(*back.QuorelProgressive, EncodeDate(2020, 9, 15));
}

// Covers the two refusals, the answer "No", the deletion itself and then the selection, all on one
// open list.
TEST_F(PeopleServer, TheListRefusesDeletionsAndRemovesTheDeletedRowById) {
  const std::int32_t current = NewUser("ListCurrent");
  const std::int32_t withWearers = NewUser("ListWithWearers");
  NewWearer(withWearers, "Jean", "Porteur");
  const std::int32_t free = NewUser("ListFree");

  TFormAdvisorSelection form(&Module);
  form.FillUsers();
  form.Flow.ActiveUserID = current;
  // -1 stands for no selection: filling the list without an id selects nobody.
  EXPECT_EQ(form.Flow.Selected, -1);
  EXPECT_TRUE(form.LvUsers->selectedItems().isEmpty());

  // Neither refusal reaches the confirmation question, so each gives a message and the list of
  // questions stays empty.
  form.DeleteRow(current);
  form.DeleteRow(withWearers);
  ASSERT_EQ(Dialogs.Dialogs->Messages.size(), 2u);
  EXPECT_EQ(Dialogs.Dialogs->Messages[0], "L'utilisateur courant ne peut être supprimé.");
  EXPECT_EQ(Dialogs.Dialogs->Messages[1], "Des porteurs sont liés à cet utilisateur ! Suppression impossible !");
  EXPECT_TRUE(Dialogs.Dialogs->Questions.empty());

  // "No" keeps the practitioner.
  Dialogs.Dialogs->Answer = false;
  form.DeleteRow(free);
  ASSERT_EQ(Dialogs.Dialogs->Questions.size(), 1u);
  // rfind with position 0 tests only the start of the text, so the rest of the question is left
  // free.
  EXPECT_EQ(Dialogs.Dialogs->Questions[0].rfind("Supprimer l'utilisateur ListFree Anne", 0), 0u);
  EXPECT_TRUE(form.LvUsers->isEnabled());

  Dialogs.Dialogs->Answer = true;
  // Counted before the deletion, since the list still holds rows of practitioners from earlier
  // tests.
  const int rows = form.LvUsers->count();
  form.DeleteRow(free);
  // A confirmed deletion leaves the row in place at first: the list is disabled until
  // RemoveDeletedRow takes it out. The test makes that call itself instead of waiting for the
  // timer.
  EXPECT_TRUE(form.Flow.Reload);
  EXPECT_FALSE(form.LvUsers->isEnabled());
  // A search typed before the timer fires does not change which row goes.
  form.SearchBox->setText("ListCurrent");
  int shown = 0;
  // The search hides rows without removing them, so visible rows are counted one by one; count()
  // includes the hidden ones.
  for (int i = 0; i < form.LvUsers->count(); ++i) shown += form.LvUsers->item(i)->isHidden() ? 0 : 1;
  EXPECT_EQ(shown, 1);
  form.RemoveDeletedRow(free);
  EXPECT_TRUE(form.LvUsers->isEnabled());
  ASSERT_EQ(form.LvUsers->count(), rows - 1);
  for (int i = 0; i < form.LvUsers->count(); ++i) EXPECT_NE(form.LvUsers->item(i)->data(Qt::UserRole).toInt(), free);
  EXPECT_EQ(form.Flow.IndexOf(free), -1);
  // A second flow filled from the server shows that the practitioner is gone there too, not just
  // from the open list.
  TAdvisorSelectionFlow fresh;
  fresh.Fill(Module);
  EXPECT_EQ(fresh.IndexOf(free), -1);
  EXPECT_GE(fresh.IndexOf(current), 0);

  // Selecting: nothing selected, then a row.
  Dialogs.Dialogs->Messages.clear();
  EXPECT_FALSE(form.ButtonSelectUserClick());
  EXPECT_EQ(Dialogs.Dialogs->Messages.back(), "Veuillez sélectionner un utilisateur");
  // Given an id, FillUsers selects that practitioner while it rebuilds the list.
  form.FillUsers(withWearers);
  EXPECT_EQ(form.Flow.SelectedId(), withWearers);
  EXPECT_TRUE(form.ButtonSelectUserClick());
  EXPECT_EQ(form.result(), QDialog::Accepted);
}

// Checks the painted pixels: a long name must leave no dark pixel in the area of the row's
// buttons.
TEST_F(PeopleServer, ALongNameInTheListEndsBeforeTheRowsButtons) {
  const std::int32_t id = NewUser("Listlongname-Delacroix-Montgolfier-Beauregard");
  TFormAdvisorSelection form(&Module);
  form.FillUsers();
  // Narrow enough for the long name to need more room than the row leaves before its buttons.
  form.resize(420, 480);
  form.show();
  QApplication::processEvents();
  QListWidgetItem* item = nullptr;
  // Found by id, because the row's position depends on the practitioners other tests have stored.
  for (int i = 0; i < form.LvUsers->count(); ++i)
    if (form.LvUsers->item(i)->data(Qt::UserRole).toInt() == id) item = form.LvUsers->item(i);
  ASSERT_NE(item, nullptr);
  // Only what lies inside the viewport is in the image taken below, so the row must be scrolled
  // into view.
  form.LvUsers->scrollToItem(item);
  QWidget* line = form.LvUsers->itemWidget(item);
  auto* edit = line->findChild<QPushButton*>("TextButtonEdit");
  ASSERT_TRUE(edit && edit->isVisible());
  // The buttons' place in the row, then the row drawn without them: what the list paints there shows through.
  const QRect buttons(line->mapTo(form.LvUsers->viewport(), edit->pos()),
                      QSize(line->width() - edit->x(), edit->height()));
  line->hide();
  const QImage shown = form.LvUsers->viewport()->grab().toImage();
  // Counts pixels with a lightness below 110 on Qt's scale of 0 to 255, taken as the name's text
  // on a lighter ground. QRect's right and bottom lie inside the rectangle, hence <=, and points
  // outside the image are skipped.
  const auto darkPixels = [&shown](const QRect& r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if (shown.rect().contains(x, y) && shown.pixelColor(x, y).lightness() < 110) ++n;
    return n;
  };
  // Without this check an empty image would pass the next one.
  EXPECT_GT(darkPixels(QRect(0, buttons.top(), buttons.left(), buttons.height())), 0);  // the name is there
  EXPECT_EQ(darkPixels(buttons), 0);
}

// Checks that a server error reaches the caller as false with the id still 0, for a practitioner
// and for a wearer.
TEST(PeopleRefusal, ARefusedSaveIsReportedToTheCaller) {
  TDialogsScope dialogs;
  // The same error is sent for each request, whatever was asked, so one answer serves both saves
  // and the namesakes search.
  TScriptedServer server([](const THttpRequest&, THttpAnswer& res) {
    res.SetContent(R"({"result":[{"error":"UNIQUE constraint failed"}]})", "application/json");
  });
  TClientModuleVusk module;
  module.DSRestConnection1.Host = "127.0.0.1";
  module.DSRestConnection1.Port = server.Port;
  module.DSRestConnection1.Key = std::string(64, 'a');

  TAdvisorFields f;
  f.Lastname = "X";
  TClientAdvisorPreferences prefs;
  prefs.SetDefault();
  std::int32_t id = 0;
  EXPECT_FALSE(SaveAdvisor(module, id, f, prefs));
  EXPECT_EQ(id, 0);

  // User 1 need not exist: the scripted server answers without looking at it.
  TWearerFlow wearer(module, 0, 1);
  // A new wearer: the namesakes question also gets the refusal object, which lists nobody.
  EXPECT_EQ(wearer.Save({"", "Y", "", ""}), "");
  std::int32_t wearerId = 0;
  EXPECT_FALSE(wearer.Send({"", "Y", "", ""}, wearerId));
  EXPECT_EQ(wearerId, 0);
  // One message for the practitioner and one for the wearer, in that order. The namesakes search
  // adds none, so index 1 is the wearer's refusal.
  ASSERT_EQ(dialogs.Dialogs->Messages.size(), 2u);
  EXPECT_NE(dialogs.Dialogs->Messages[1].find("UNIQUE constraint failed"), std::string::npos);
}

TEST_F(PeopleServer, InTheFilteredPractitionerChoiceDownThenEnterChoosesTheRowShown) {
  // Its id is not needed, but its row is: it makes ChoiceGamma the third match for "Choice".
  NewUser("ChoiceAlpha");
  const std::int32_t beta = NewUser("ChoiceBeta");
  const std::int32_t gamma = NewUser("ChoiceGamma");
  TFormAdvisorSelection form(&Module);
  form.FillUsers();
  ShowActive(form);
  ASSERT_EQ(QApplication::focusWidget(), form.SearchBox);
  struct Case {
    const char* Search;
    int Downs;
    std::int32_t Chosen;
  };
  // "choiceb" finds ChoiceBeta despite the small letter, and one Down selects it. "Choice" leaves
  // three rows, so three Downs end on ChoiceGamma: the first Down both enters the list and selects
  // its first visible row.
  for (const Case& c : {Case{"choiceb", 1, beta}, Case{"Choice", 3, gamma}}) {
    SCOPED_TRACE(c.Search);
    form.SearchBox->setFocus();
    // Selects the previous search so that the new one replaces it.
    QTest::keyClick(form.SearchBox, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(form.SearchBox, QString::fromLatin1(c.Search));
    for (int i = 0; i < c.Downs; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), form.LvUsers);
    Dialogs.Dialogs->Messages.clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // gtest evaluates the streamed part only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(Dialogs.Dialogs->Messages.empty()) << Dialogs.Dialogs->Messages.front();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.Flow.SelectedId(), c.Chosen);
    // The accepted dialog is closed. Its result is reset, or the next case would pass on the old
    // value, and it is shown again to take keys.
    form.setResult(0);
    ShowActive(form);
  }
}

TEST_F(PeopleServer, TabLeavesTheWearersNotesWithoutTypingATab) {
  const std::int32_t user = NewUser("NotesTab");
  TFormWearer form(Module, 0, user);
  form.Prepare();
  ShowActive(form);
  form.MemoWearerNotes->setFocus();
  QTest::keyClicks(form.MemoWearerNotes, QStringLiteral("Allergie"));
  // A QPlainTextEdit inserts a tab character by default, so this holds only while the notes field
  // gives the key up for moving the focus.
  QTest::keyClick(form.MemoWearerNotes, Qt::Key_Tab);
  EXPECT_NE(QApplication::focusWidget(), form.MemoWearerNotes);
  EXPECT_EQ(form.MemoWearerNotes->toPlainText().toStdString(), "Allergie");
}

// Tab and Shift+Tab go from field to field as they stand: names, birth date, notes, then the buttons; the date
// field's calendar and clear buttons are for the mouse.
TEST_F(PeopleServer, TabGoesFromFieldToFieldInTheWearersDialog) {
  const std::int32_t user = NewUser("TabOrder");
  TFormWearer form(Module, 0, user);
  form.Prepare();
  ShowActive(form);
  form.edtWearerLastname->setFocus();
  // The date field is made of several widgets; the one that takes the focus is its editor, so that
  // is what the list names.
  const std::vector<QWidget*> order = {
      form.edtWearerLastname, form.edtWearerFirstname, form.DateEditWearerBirthdate->Editor(),
      form.MemoWearerNotes,   form.ButtonSave,         form.ButtonCancel};
  ExpectTabGoes(order);
}

// Tab goes through the preferences as they read: a group's check box where it stands among the group's lists.
TEST_F(PeopleServer, TabGoesThroughThePractitionersPreferencesAsTheyRead) {
  LensCatalog.Load();
  BuildMaterialsTable();
  TFormAdvisors form(nullptr, true);
  form.Prepare(0, TAdvisorType::atOstrevane, nullptr, 2);
  ShowActive(form);
  // The page must be the current one before its first list can take the focus.
  form.TabControl->setCurrentIndex(1);
  form.ComboBoxTopograph->setFocus();
  ExpectTabGoes({form.ComboBoxTopograph,
                 form.ComboBoxVisualAcuityScaleVL,
                 form.ComboBoxVisualAcuityScaleVLPreview,
                 form.ComboBoxVisualAcuityScaleVP,
                 form.ComboBoxVisualAcuityScaleVPPreview,
                 form.CheckBoxMyopiaControl,
                 form.ComboBoxDefaultMaterialOrthok,
                 form.ComboBoxDefaultColorODOrthok,
                 form.ComboBoxDefaultColorOGOrthok,
                 form.ComboBoxVOKMyopia,
                 form.ComboBoxPreferedLensRigidMulti,
                 form.ComboBoxDefaultMaterialRigidMulti,
                 form.CheckBoxProgressiveQuorelDiameter,
                 form.ComboBoxDefaultColorODRigidMulti,
                 form.ComboBoxDefaultColorOGRigidMulti,
                 form.ComboBoxPreferedLensRigidUni,
                 form.ComboBoxFirstIntentionDiameter,
                 form.ComboBoxDefaultMaterialRigidUni,
                 form.ComboBoxDefaultColorODRigidUni,
                 form.ComboBoxDefaultColorOGRigidUni,
                 form.CheckBoxOptionalParameters,
                 form.ComboBoxParallelBitoricInput,
                 form.ComboBoxDefaultMaterialFlexible});
}

// The practitioner's other tabs as they read, from the tab bar to the buttons: the country's list right after its
// field, and Tab leaves a lens text rather than typing into it.
TEST_F(PeopleServer, TabGoesThroughEachTabOfThePractitionersDialogAsItReads) {
  LensCatalog.Load();
  BuildMaterialsTable();
  TFormAdvisors form(nullptr, true);
  form.Prepare(0, TAdvisorType::atOstrevane, nullptr, 2);
  ShowActive(form);
  QWidget* tabs = form.TabControl->tabBar();
  // Each page is listed with the whole path expected on it. The tab bar comes first because the
  // focus starts there, and the buttons come last on each page.
  const struct {
    QWidget* Tab;
    std::vector<QWidget*> Order;
  } cases[] = {
      {form.TabItemMain,
       {tabs, form.edt_advisor_lastname, form.edt_advisor_firstname, form.edt_advisor_postal_code,
        form.edt_advisor_city, form.edt_advisor_country, form.ComboBoxPays, form.edt_advisor_mail,
        form.edt_advisor_phone, form.edt_advisor_phone_2, form.edt_advisor_account_number, form.ButtonSave,
        form.ButtonCancel}},
      {form.TabItemLensInfo,
       {tabs, form.edt_advisor_text_rigid, form.edt_advisor_text_pliable, form.edt_advisor_text_orthok, form.ButtonSave,
        form.ButtonCancel}},
      {form.TabItemOstrevaneOnly,
       {tabs, form.edt_advisor_qualification, form.edt_advisor_scleral->Editor(), form.edt_advisor_VOK->Editor(),
        form.edt_advisor_quorel_progressive->Editor(), form.ButtonSave, form.ButtonCancel}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Tab->objectName().toStdString());
    // The page is changed before the focus goes to the tab bar, so that the first Tab enters the
    // page under test.
    form.TabControl->setCurrentWidget(c.Tab);
    tabs->setFocus();
    ExpectTabGoes(c.Order);
  }
}

// Enters a country in four ways with the interface in English, checks the name stored, then opens
// and saves the practitioner again to show that translating it for display does not alter the
// record.
TEST_F(PeopleServer, TheCountryIsStoredByItsFrenchNameOnAnEnglishStation) {
  LensCatalog.Load();
  BuildMaterialsTable();
  SetLanguageFolder(std::filesystem::path(TESSALUNE_SOURCE_DIR) / "resources" / "languages");
  ASSERT_TRUE(RegisterEnglishLanguageFile());
  SetInterfaceLanguage(LanguageEnglish);
  // The language is shared by the whole program and other tests expect French texts. A destructor
  // puts it back even when a fatal assertion leaves the test early.
  struct TFrench {
    ~TFrench() { SetInterfaceLanguage(LanguageFrench); }
  } french;
  struct Case {
    const char* Name;
    // The step that sets the country in the open dialog; an empty one keeps the dialog's own
    // proposal.
    std::function<void(TFormAdvisors&)> Country;
    const char* Stored;
  };
  const Case cases[] = {
      {"as the dialog proposes it", [](TFormAdvisors&) {}, "France (metropole)"},
      {"chosen in the list with the keys",
       [](TFormAdvisors& F) {
         F.ComboBoxPays->setFocus();
         // Eight rows down from the proposed country is Germany. The count depends on the list's
         // order, and the check that follows fails if that order changes.
         for (int i = 0; i < 8; ++i) QTest::keyClick(F.ComboBoxPays, Qt::Key_Down);
         ASSERT_EQ(F.ComboBoxPays->currentText(), "Germany");
       },
       "Allemagne"},
      {"typed as the list shows it",
       [](TFormAdvisors& F) {
         F.edt_advisor_country->setFocus();
         // The field already holds the proposed country, so it is selected first for the typed
         // name to replace it. "Switzerland" is in the list and is stored as "Suisse"; a name the
         // list does not know, "Atlantis", is stored as typed.
         QTest::keyClick(F.edt_advisor_country, Qt::Key_A, Qt::ControlModifier);
         QTest::keyClicks(F.edt_advisor_country, QStringLiteral("Switzerland"));
       },
       "Suisse"},
      {"typed, of no country of the list",
       [](TFormAdvisors& F) {
         F.edt_advisor_country->setFocus();
         QTest::keyClick(F.edt_advisor_country, Qt::Key_A, Qt::ControlModifier);
         QTest::keyClicks(F.edt_advisor_country, QStringLiteral("Atlantis"));
       },
       "Atlantis"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TFormAdvisors form(nullptr, false);
    form.Prepare(0, TAdvisorType::atOptician, nullptr, 2);
    // With Store set, the save button also sends the fields to the server, and the new id is then
    // read from FUserID.
    form.Store = &Module;
    ShowActive(form);
    // These fields are the same in each case, so only the way the country is entered differs.
    const std::pair<QLineEdit*, const char*> fields[] = {{form.edt_advisor_lastname, "Pays"},
                                                         {form.edt_advisor_phone, "0478000000"},
                                                         {form.edt_advisor_account_number, "P-1"},
                                                         {form.edt_advisor_postal_code, "69000"},
                                                         {form.edt_advisor_city, "Lyon"}};
    for (const auto& [field, text] : fields) {
      field->setFocus();
      QTest::keyClicks(field, QString::fromLatin1(text));
    }
    c.Country(form);
    QTest::mouseClick(form.ButtonSave, Qt::LeftButton);
    ASSERT_EQ(form.result(), QDialog::Accepted);
    const ordered_json stored = Module.UserData(form.FUserID);
    EXPECT_EQ(stored["country"], c.Stored);

    // Opened again on this station: the list's name in the station's language, stored unchanged.
    TFormAdvisors again(nullptr, false);
    // Opened from the stored record, where the country is in French. Saving with nothing touched
    // must turn the displayed name back into the same text: "Allemagne" again, not "Germany".
    again.Prepare(form.FUserID, TAdvisorType::atOptician, &stored, 2);
    again.Store = &Module;
    ShowActive(again);
    QTest::mouseClick(again.ButtonSave, Qt::LeftButton);
    ASSERT_EQ(again.result(), QDialog::Accepted);
    EXPECT_EQ(Module.UserData(form.FUserID)["country"], c.Stored);
  }
}
