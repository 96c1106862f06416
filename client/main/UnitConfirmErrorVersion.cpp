/*
 * Words a disagreement between the server's and the client's versions and asks in a modal dialog
 * whether to open the settings or quit, giving the caller a plain yes or no.
 */
#include "UnitConfirmErrorVersion.h"

#include <QPushButton>

#include "UnitCaptions.h"
#include "UnitCommonTypes.h"
#include "UnitMainTexts.h"
#include "UnitServerProbe.h"
#include "ui_UnitConfirmErrorVersion.h"

std::string ConfirmErrorVersionText(const std::string& ServerVersion, const std::string& ClientVersion) {
  const auto s = VersionParts(ServerVersion);
  const auto c = VersionParts(ClientVersion);
  // The text below reads parts 0 and 1 of both versions, so a shorter one is refused here; under
  // Execute the exception becomes false.
  if (s.size() < 2 || c.size() < 2) throw EVersionFormatError();
  const std::string key =
      IsClientOlder(ServerVersion, ClientVersion) ? "ConfirmErrorClientVersion" : "ConfirmErrorServerVersion";
  return FormatText(TranslateConstant(key), {std::to_string(c[0]) + "." + std::to_string(c[1]),
                                             std::to_string(s[0]) + "." + std::to_string(s[1])});
}

TFormConfirmErrorVersion::TFormConfirmErrorVersion(QWidget* Parent)
    : QDialog(Parent), FUi(std::make_unique<Ui::FormConfirmErrorVersion>()) {
  FUi->setupUi(this);
  ApplyCaptionKeys(this);
  LabelQuestion = FUi->LabelQuestion;
  // Execute tests for exactly this 1. Quitting gives 2 and closing the dialog by Escape gives
  // QDialog's 0, so both come back as false.
  connect(FUi->ButtonSettings, &QPushButton::clicked, this, [this] { done(1); });
  connect(FUi->ButtonQuit, &QPushButton::clicked, this, [this] { done(2); });
}

TFormConfirmErrorVersion::~TFormConfirmErrorVersion() = default;

bool TFormConfirmErrorVersion::Execute(const std::string& ServerVersion, const std::string& ClientVersion,
                                       QWidget* Parent) {
  try {
    TFormConfirmErrorVersion form(Parent);
    form.LabelQuestion->setText(QString::fromStdString(ConfirmErrorVersionText(ServerVersion, ClientVersion)));
    return form.exec() == 1;
  } catch (...) {
    return false;
  }
}
