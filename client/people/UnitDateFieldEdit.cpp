#include "UnitDateFieldEdit.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

#include "UnitCommonTypes.h"

namespace {
// The first date a field takes: the stored dates start there.
const QDate FirstDate(1900, 1, 1);
const QString DisplayFormat = QStringLiteral("dd/MM/yyyy");
}  // namespace

TDateFieldEdit::TDateFieldEdit(QWidget* Parent)
    : QWidget(Parent),
      FEdit(new QLineEdit(this)),
      FCalendarButton(new QToolButton(this)),
      FClear(new QToolButton(this)),
      FPopup(new QWidget(this, Qt::Popup)),
      FCalendar(new QCalendarWidget(FPopup)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  // Digits and separators only; whether they make a date is told when the field is saved.
  FEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9/.\\- ]{0,10}")), FEdit));
  // A whole date is seen however narrow the dialog: its figures, the frame and the editor's margins.
  FEdit->setMinimumWidth(FEdit->fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000")) + 16);
  FCalendarButton->setText(QStringLiteral("\u25BE"));
  FCalendarButton->setFocusPolicy(Qt::NoFocus);
  FClear->setText(QStringLiteral("\u00D7"));
  FClear->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(FEdit, 1);
  layout->addWidget(FCalendarButton);
  layout->addWidget(FClear);
  auto* popupLayout = new QVBoxLayout(FPopup);
  popupLayout->setContentsMargins(0, 0, 0, 0);
  popupLayout->addWidget(FCalendar);
  FCalendar->setMinimumDate(FirstDate);
  FCalendar->setGridVisible(true);

  connect(FClear, &QToolButton::clicked, this, [this] { SetDate(std::nullopt); });
  connect(FCalendarButton, &QToolButton::clicked, this, &TDateFieldEdit::ShowCalendar);
  // A click or Enter on a day takes it.
  const auto take = [this](QDate Picked) {
    FPopup->hide();
    SetDate(Picked);
    FEdit->setFocus();
  };
  connect(FCalendar, &QCalendarWidget::activated, this, take);
  connect(FCalendar, &QCalendarWidget::clicked, this, take);
  connect(FEdit, &QLineEdit::textChanged, this, [this] { emit Changed(); });
  // A date typed in another accepted form is shown in the one form once the field is left.
  connect(FEdit, &QLineEdit::editingFinished, this, [this] {
    if (const auto date = Date(); date && FEdit->text() != date->toString(DisplayFormat))
      FEdit->setText(date->toString(DisplayFormat));
  });
  setFocusProxy(FEdit);
}

std::optional<QDate> TDateFieldEdit::ParseDate(const QString& Text) {
  const QString text = Text.trimmed();
  if (text.isEmpty()) return std::nullopt;
  static const QRegularExpression separated(QStringLiteral("^(\\d{1,2})[/.\\- ]+(\\d{1,2})[/.\\- ]+(\\d{4})$"));
  static const QRegularExpression packed(QStringLiteral("^(\\d{2})(\\d{2})(\\d{4})$"));
  QRegularExpressionMatch match = separated.match(text);
  if (!match.hasMatch()) match = packed.match(text);
  if (!match.hasMatch()) return std::nullopt;
  const QDate date(match.captured(3).toInt(), match.captured(2).toInt(), match.captured(1).toInt());
  if (!date.isValid() || date < FirstDate) return std::nullopt;
  return date;
}

std::optional<QDate> TDateFieldEdit::Date() const { return ParseDate(FEdit->text()); }

void TDateFieldEdit::SetDate(std::optional<QDate> Date) {
  if (Date && Date->isValid() && *Date >= FirstDate)
    FEdit->setText(Date->toString(DisplayFormat));
  else
    FEdit->clear();
}

bool TDateFieldEdit::IsValid() const { return FEdit->text().trimmed().isEmpty() || Date().has_value(); }

std::string TDateFieldEdit::Text() const {
  const auto date = Date();
  return date ? date->toString(DisplayFormat).toStdString() : std::string();
}

std::string TDateFieldEdit::InvalidMessage() const {
  std::string message = TranslateConstant("DateInvalidMsg");
  if (const auto at = message.find("%s"); at != std::string::npos)
    message.replace(at, 2, FEdit->text().trimmed().toStdString());
  return message;
}

void TDateFieldEdit::ShowCalendar() {
  // Near the field's date, or today when it has none.
  const QDate shown = Date().value_or(QDate::currentDate());
  FCalendar->setSelectedDate(shown);
  FCalendar->setCurrentPage(shown.year(), shown.month());
  FPopup->adjustSize();
  FPopup->move(mapToGlobal(QPoint(0, height())));
  FPopup->show();
  FCalendar->setFocus();
}
