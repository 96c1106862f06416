#include "UnitDateFieldEdit.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QToolButton>

namespace {
// The date below every real one stands for the empty field.
const QDate EmptyDate(1900, 1, 1);
}  // namespace

TDateFieldEdit::TDateFieldEdit(QWidget* Parent)
    : QWidget(Parent), FEdit(new QDateEdit(this)), FClear(new QToolButton(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  FEdit->setDisplayFormat("dd/MM/yyyy");
  FEdit->setCalendarPopup(true);
  FEdit->setMinimumDate(EmptyDate);
  FEdit->setSpecialValueText(" ");
  FEdit->setDate(EmptyDate);
  FClear->setText(QStringLiteral("\u00D7"));
  FClear->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(FEdit, 1);
  layout->addWidget(FClear);
  connect(FClear, &QToolButton::clicked, this, [this] { SetDate(std::nullopt); });
  connect(FEdit, &QDateEdit::dateChanged, this, [this] { emit Changed(); });
  setFocusProxy(FEdit);
}

std::optional<QDate> TDateFieldEdit::Date() const {
  if (FEdit->date() == EmptyDate) return std::nullopt;
  return FEdit->date();
}

void TDateFieldEdit::SetDate(std::optional<QDate> Date) {
  if (Date && Date->isValid() && *Date > EmptyDate)
    FEdit->setDate(*Date);
  else
    FEdit->setDate(EmptyDate);
}

std::string TDateFieldEdit::Text() const {
  const auto date = Date();
  return date ? date->toString("dd/MM/yyyy").toStdString() : std::string();
}
