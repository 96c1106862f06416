/*
 * Shows a modal QMessageBox over the active window and turns the button that closed it into the
 * result. Each call blocks until its box is closed.
 */
#include "UnitQtDialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <vector>

void TQtDialogs::ShowMessage(const std::string& Text, TMsgDlgType DialogType) {
  // Types other than warning and error keep this icon.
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
  // Pressing Enter at once must not confirm, so No has the focus.
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

int TQtDialogs::AskChoice(const std::string& Text, const std::vector<std::string>& Choices, int Default) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Tessalune"), QString::fromStdString(Text),
                  QMessageBox::NoButton, QApplication::activeWindow());
  // Kept in the order of Choices, because the clicked button is turned back into an index by
  // comparing pointers.
  std::vector<QPushButton*> buttons;
  for (const std::string& choice : Choices)
    buttons.push_back(box.addButton(QString::fromStdString(choice), QMessageBox::ActionRole));
  // A Default outside the list, such as -1, sets no default or escape button, and is returned as
  // it is if no choice was clicked.
  if (Default >= 0 && Default < static_cast<int>(buttons.size())) {
    box.setDefaultButton(buttons[Default]);
    box.setEscapeButton(buttons[Default]);
  }
  box.exec();
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
  return Default;
}
