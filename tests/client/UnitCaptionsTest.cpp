// The caption walk over a form: the texts its properties name, in the interface language.
#include "UnitCaptions.h"
#include "UnitTranslations.h"

#include <QKeySequence>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// A form's button whose caption key marks a mnemonic ("&Confirmer" in the table).
QPushButton* KeyedButton(QWidget* Parent, bool Mnemonic) {
  auto* button = new QPushButton(Parent);
  button->setProperty("tessaluneCaptionKey", QStringLiteral("PeopleConfirmNew"));
  if (Mnemonic) button->setProperty("tessaluneMnemonic", true);
  return button;
}

TEST(CaptionKeys, AMnemonicButtonKeepsTheAmpersandOfItsCaption) {
  ASSERT_EQ(FindTranslation("PeopleConfirmNew").value_or(""), "&Confirmer");
  QWidget form;
  QPushButton* mnemonic = KeyedButton(&form, true);
  QPushButton* plain = KeyedButton(&form, false);
  ApplyCaptionKeys(&form);
  EXPECT_EQ(mnemonic->text(), QStringLiteral("&Confirmer"));
  EXPECT_EQ(QKeySequence::mnemonic(mnemonic->text()), QKeySequence(Qt::ALT | Qt::Key_C));
  // Without the property the "&" is shown as it stands.
  EXPECT_EQ(plain->text(), QStringLiteral("&&Confirmer"));
  // A language change writes it again the same way.
  RetranslateCaptions();
  EXPECT_EQ(mnemonic->text(), QStringLiteral("&Confirmer"));
}

}  // namespace
