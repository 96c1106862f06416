// The server's message boxes speak the language of its settings, Qt's own buttons included.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>

#include "ServerDialogs.h"
#include "UnitTranslate.h"

TEST(ServerDialogs, TheStartUpRefusalAndItsButtonReadInTheSettingsLanguage) {
  const struct {
    std::uint32_t Language;
    const char* Text;
    const char* Button;
  } cases[] = {
      {1036, "Tessalune Serveur ne peut pas recevoir les demandes des postes sur le port %s", "Fermer"},
      {2057, "Tessalune Server cannot take the stations' requests on port %s", "Close"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Language);
    // Set before the box is built, so that the box and its button are made in this language.
    UseServerLanguage(c.Language);
    const std::string text = Translate("ErrorListen", c.Language);
    // Only the beginning is compared, with %s still unfilled.
    EXPECT_TRUE(text.starts_with(c.Text)) << text;
    const auto box = TServerDialogs::MessageBox(text, TMsgDlgType::mtError);
    ASSERT_NE(box->button(QMessageBox::Close), nullptr);
    // Qt marks the shortcut letter with an ampersand, which is removed before comparing.
    EXPECT_EQ(box->button(QMessageBox::Close)->text().remove('&').toStdString(), c.Button);
    EXPECT_EQ(box->text().toStdString(), text);
  }
  // The setting outlives the loop, so later tests in this run start from 2057.
  UseServerLanguage(2057);
}
