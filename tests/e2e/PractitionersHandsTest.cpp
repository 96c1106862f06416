// The hands the day run drives the program with: they act only where the practitioner can, and a step she could
// not take fails with the name of the control.
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <functional>
#include <string>
#include <vector>

#include "E2eSupport.h"

namespace {

// The message of the step's failure; empty when the step went through.
std::string Refusal(const std::function<void()>& Step) {
  try {
    Step();
  } catch (const e2e::EStepFailed& e) {
    return e.what();
  }
  return {};
}

template <class T>
T* Add(QWidget& Window, const char* Name) {
  auto* w = new T(&Window);
  w->setObjectName(QString::fromLatin1(Name));
  Window.layout()->addWidget(w);
  return w;
}

TEST(PractitionersHands, RefuseWhatSheCannotSeeReachOrUseAndNameTheControl) {
  QWidget window;
  window.setObjectName(QStringLiteral("FormMain"));
  new QVBoxLayout(&window);
  auto* first = Add<QLineEdit>(window, "EditFirst");
  auto* hidden = Add<QRadioButton>(window, "RadioButtonResultFluo");
  hidden->setText(QStringLiteral("Fluo"));
  auto* disabled = Add<QPushButton>(window, "ButtonSave");
  disabled->setText(QStringLiteral("Enregistrer"));
  auto* unreachable = Add<QLineEdit>(window, "EditNoTab");
  unreachable->setFocusPolicy(Qt::ClickFocus);
  auto* combo = Add<QComboBox>(window, "ComboBoxModels");
  combo->addItems({QStringLiteral("A"), QStringLiteral("B")});
  window.show();
  hidden->hide();
  disabled->setEnabled(false);
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  e2e::Click(first);
  ASSERT_TRUE(first->hasFocus());

  QDialog question(&window);
  question.setObjectName(QStringLiteral("FormQuestion"));
  question.setWindowTitle(QStringLiteral("Question"));
  struct TCase {
    const char* What;
    std::function<void()> Step;
    std::string Refusal;
  };
  const std::vector<TCase> cases = {
      {"a hidden radio", [&] { e2e::Click(hidden); }, "RadioButtonResultFluo \"Fluo\" is hidden"},
      {"a disabled button", [&] { e2e::Click(disabled); }, "ButtonSave \"Enregistrer\" is disabled"},
      {"typing into a hidden field", [&] { e2e::TypeInto(hidden, "1"); }, "RadioButtonResultFluo \"Fluo\" is hidden"},
      {"an item the combo lacks", [&] { e2e::ChooseText(combo, QStringLiteral("C")); },
       "ComboBoxModels offers no item \"C\""},
      {"a field out of the tab order",
       [&] {
         e2e::Click(first);
         e2e::TypeInto(unreachable, "1");
       },
       "EditNoTab is not reached by Tab from EditFirst"},
      {"a field under a modal window",
       [&] {
         question.setModal(true);
         question.show();
         e2e::Click(first);
       },
       "EditFirst is covered by the window FormQuestion \"Question\""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(Refusal(c.Step).substr(0, c.Refusal.size()), c.Refusal);
  }
  question.hide();

  // What she can do goes through: Tab in the window's order, keys into the field that has the keyboard, a choice.
  EXPECT_EQ(Refusal([&] {
              e2e::ClickAndType(first, "7,80");
              e2e::ChooseRow(combo, 1);
            }),
            "");
  EXPECT_EQ(first->text().toStdString(), "7,80");
  EXPECT_EQ(combo->currentIndex(), 1);
}

}  // namespace
