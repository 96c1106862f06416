#include "UnitQtDialogs.h"

#include <QApplication>
#include <QMessageBox>

void TQtDialogs::ShowMessage(const std::string& Text, TMsgDlgType DialogType) {
  QMessageBox::Icon icon = QMessageBox::Information;
  if (DialogType == TMsgDlgType::mtWarning) icon = QMessageBox::Warning;
  if (DialogType == TMsgDlgType::mtError) icon = QMessageBox::Critical;
  QMessageBox box(icon, QStringLiteral("Tessalune"), QString::fromStdString(Text), QMessageBox::Close,
                  QApplication::activeWindow());
  box.exec();
}

bool TQtDialogs::AskYesNo(const std::string& Text) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Tessalune"), QString::fromStdString(Text),
                  QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}
