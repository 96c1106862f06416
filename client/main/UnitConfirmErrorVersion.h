#pragma once
// The dialog shown when the server's version does not agree with this client's.
#include <QDialog>

#include <memory>
#include <string>

class QLabel;
namespace Ui {
class FormConfirmErrorVersion;
}

// The question of the dialog: this installation older or newer than the main one, both versions as
// "major.minor" (the client's first).
std::string ConfirmErrorVersionText(const std::string& ServerVersion, const std::string& ClientVersion);

class TFormConfirmErrorVersion : public QDialog {
  Q_OBJECT
 public:
  explicit TFormConfirmErrorVersion(QWidget* Parent = nullptr);
  ~TFormConfirmErrorVersion() override;
  // True when the practitioner chose to open the settings, False to quit (or when the dialog failed).
  static bool Execute(const std::string& ServerVersion, const std::string& ClientVersion, QWidget* Parent = nullptr);

  QLabel* LabelQuestion = nullptr;

 private:
  std::unique_ptr<Ui::FormConfirmErrorVersion> FUi;
};
