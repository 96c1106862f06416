#include "UnitConfirmErrorVersion.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "UnitCaptions.h"
#include "UnitCommonTypes.h"
#include "UnitMainTexts.h"
#include "UnitServerProbe.h"

std::string ConfirmErrorVersionText(const std::string& ServerVersion, const std::string& ClientVersion) {
  const auto s = VersionParts(ServerVersion);
  const auto c = VersionParts(ClientVersion);
  if (s.size() < 2 || c.size() < 2) throw EVersionFormatError();
  const std::string key =
      IsClientOlder(ServerVersion, ClientVersion) ? "ConfirmErrorClientVersion" : "ConfirmErrorServerVersion";
  return FormatText(TranslateConstant(key), {std::to_string(c[0]) + "." + std::to_string(c[1]),
                                             std::to_string(s[0]) + "." + std::to_string(s[1])});
}

TFormConfirmErrorVersion::TFormConfirmErrorVersion(QWidget* Parent) : QDialog(Parent) {
  SetCaption(this, "FormConfirmErrorVersion");
  auto* layout = new QVBoxLayout(this);
  LabelQuestion = new QLabel(this);
  LabelQuestion->setWordWrap(true);
  LabelQuestion->setMinimumWidth(420);
  layout->addWidget(LabelQuestion);
  auto* buttons = new QHBoxLayout;
  auto* settings = new QPushButton(this);
  settings->setObjectName(QStringLiteral("ButtonSettings"));
  SetCaption(settings, "ListBoxItemManageSettings");
  auto* quit = new QPushButton(this);
  quit->setObjectName(QStringLiteral("ButtonQuit"));
  SetCaption(quit, "ButtonQuitProgram");
  buttons->addStretch();
  buttons->addWidget(settings);
  buttons->addWidget(quit);
  layout->addLayout(buttons);
  connect(settings, &QPushButton::clicked, this, [this] { done(1); });
  connect(quit, &QPushButton::clicked, this, [this] { done(2); });
  settings->setDefault(true);
}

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
