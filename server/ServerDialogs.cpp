/*
 * Shows the server's messages and questions through Qt and switches Qt's own texts between French
 * and English. Each dialog first checks the Qt platform: without a screen no box is opened, so an
 * unattended server does not block on one. The translator in use is the one state kept between
 * calls.
 */
#include "ServerDialogs.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <iostream>

namespace {

bool OnScreen() {
  const QString platform = QGuiApplication::platformName();
  return platform != "offscreen" && platform != "minimal";
}

}  // namespace

// Can be called again at each language change: the previous translator is removed before another
// is installed. If the French file does not load, nothing is installed and Qt's texts stay
// English.
void UseServerLanguage(std::uint32_t Language) {
  static std::unique_ptr<QTranslator> installed;
  if (installed) {
    QCoreApplication::removeTranslator(installed.get());
    installed.reset();
  }
  if (Language != 1036) return;
  auto french = std::make_unique<QTranslator>();
  if (french->load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qtbase"), QStringLiteral("_"),
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(french.get());
    installed = std::move(french);
  }
}

std::unique_ptr<QMessageBox> TServerDialogs::MessageBox(const std::string& Text, TMsgDlgType DialogType) {
  const auto icon = DialogType == TMsgDlgType::mtError     ? QMessageBox::Critical
                    : DialogType == TMsgDlgType::mtWarning ? QMessageBox::Warning
                                                           : QMessageBox::Information;
  return std::make_unique<QMessageBox>(icon, QApplication::applicationName(), QString::fromStdString(Text),
                                       QMessageBox::Close);
}

void TServerDialogs::ShowMessage(const std::string& Text, TMsgDlgType DialogType) {
  // Written before the box opens, because exec() returns only once the box is closed.
  std::cerr << Text << std::endl;
  if (OnScreen()) MessageBox(Text, DialogType)->exec();
}

bool TServerDialogs::AskYesNo(const std::string& Text) {
  // Without a screen the answer is no, the same as the default button.
  if (!OnScreen()) return false;
  return QMessageBox::question(nullptr, QApplication::applicationName(), QString::fromStdString(Text),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}
