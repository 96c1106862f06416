#include "EditNumerique.h"

#include <QPainter>

#include "UnitCaptions.h"
#include "UnitNumericRound.h"
#include "UnitStationFormat.h"
#include "UnitWidgetTags.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
const QString FilterWithDecimals = QStringLiteral("0123456789-.,");
const QString FilterWithoutDecimals = QStringLiteral("0123456789-");

// Refuses pasted or dropped text holding characters the key filter would not let through.
class TFilterCharValidator : public QValidator {
 public:
  TFilterCharValidator(const QString* filter, QObject* parent) : QValidator(parent), FFilter(filter) {}
  State validate(QString& input, int&) const override {
    for (QChar c : input)
      if (!FFilter->contains(c)) return Invalid;
    return Acceptable;
  }

 private:
  const QString* FFilter;
};

bool IsIntermediateText(const QString& text) {
  // What the keyboard passes through on the way to a number: a cleared field or a lone sign.
  return text.isEmpty() || text == QLatin1String("-");
}

}  // namespace

TSpinEditButton::TSpinEditButton(QWidget* parent) : QWidget(parent) {
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  FUp = new QToolButton(this);
  FDown = new QToolButton(this);
  FUp->setObjectName(QStringLiteral("SpEditUp"));
  FDown->setObjectName(QStringLiteral("SpEditDown"));
  FUp->setArrowType(Qt::UpArrow);
  FDown->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {FUp, FDown}) {
    b->setAutoRaise(true);
    b->setCursor(Qt::ArrowCursor);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRepeat(true);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    box->addWidget(b);
  }
  connect(FUp, &QToolButton::clicked, this, &TSpinEditButton::UpClick);
  connect(FDown, &QToolButton::clicked, this, &TSpinEditButton::DownClick);
}

TEditNumeric::TEditNumeric(QWidget* parent) : QLineEdit(parent), FFilterChar(FilterWithDecimals) {
  setAlignment(Qt::AlignCenter);
  FValidator = new TFilterCharValidator(&FFilterChar, this);
  setValidator(FValidator);
  FSpEdit = new TSpinEditButton(this);
  FSpEdit->setObjectName(QStringLiteral("SpEdit"));
  FSpEdit->hide();
  connect(FSpEdit, &TSpinEditButton::DownClick, this, &TEditNumeric::StepDown);
  connect(FSpEdit, &TSpinEditButton::UpClick, this, &TEditNumeric::StepUp);
  SetColorFromValue(NaN);
  OnLanguageChange(this, [this] { RebuildHint(); });
}

// ---- properties ----

void TEditNumeric::SetLowMinBound(float v) { SetHintInput(FLowMinBound, v); }

void TEditNumeric::SetLowMaxBound(float v) { SetHintInput(FLowMaxBound, v); }

void TEditNumeric::SetHighMinBound(float v) { SetHintInput(FHighMinBound, v); }

void TEditNumeric::SetHighMaxBound(float v) { SetHintInput(FHighMaxBound, v); }

void TEditNumeric::SetValueStep(float v) { SetHintInput(FValueStep, v); }

void TEditNumeric::SetDecimals(int v) {
  FDecimals = v;
  FFilterChar = v != 0 ? FilterWithDecimals : FilterWithoutDecimals;
  updateGeometry();
}

QSize TEditNumeric::minimumSizeHint() const {
  QSize hint = QLineEdit::minimumSizeHint();
  // A shown result (read only, no arrows) takes what its row of results gives it, as before.
  if (isReadOnly()) return hint;
  QString widest = QStringLiteral("00");
  if (FDecimals > 0) widest += StationDecimalSeparator() + QString(FDecimals, QLatin1Char('0'));
  QStyleOptionFrame option;
  initStyleOption(&option);
  // The frame on both sides, and the line editor's own margin of two pixels on each side of its text.
  const int frame = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this) + 4;
  const QMargins margins = textMargins();
  hint.setWidth(
      std::max(hint.width(), fontMetrics().horizontalAdvance(widest) + frame + margins.left() + margins.right()));
  return hint;
}

void TEditNumeric::SetSpinEditVisible(bool v) {
  FSpinEditVisible = v;
  UpdateSpinButtons();
}

void TEditNumeric::UpdateSpinButtons() {
  FSpEdit->setVisible(FSpinEditVisible && !isReadOnly());
  PlaceSpinButtons();
}

void TEditNumeric::SetUnit(const QString& Unit) {
  FUnit = Unit;
  PlaceSpinButtons();
  update();
}

int TEditNumeric::UnitWidth() const { return FUnit.isEmpty() ? 0 : fontMetrics().horizontalAdvance(FUnit) + 4; }

void TEditNumeric::SetDisplayHint(bool v) { FDisplayHint = v; }

void TEditNumeric::SetShowHint(bool v) {
  if (FShowHint == v && HintCurrent()) return;
  FShowHint = v;
  RebuildHint();
}

bool TEditNumeric::HintCurrent() const {
  return FDisplayHint == FShowHint && FHintDecimals == FDecimals && FHintSeparator == StationDecimalSeparator() &&
         FHintFont == font();
}

void TEditNumeric::SetHintInput(float& Field, float Value) {
  // The catalog sets the bounds and the step again at every showing of a lens: building the hint again for the
  // same ones would lay the arrows and the margins out again and repaint the editor for nothing.
  if (std::bit_cast<std::uint32_t>(Field) == std::bit_cast<std::uint32_t>(Value) && HintCurrent()) return;
  Field = Value;
  RebuildHint();
}

// ---- value ----

std::optional<double> TEditNumeric::ParseNumber(const QString& text) {
  // Blanks around, a sign, digits, one separator (both stand for the decimal separator) and digits; digits may be
  // missing on one side of it. Read by hand: every value shown and read goes through here, several times per
  // change, and a regular expression with Qt's conversion cost more than the rest.
  qsizetype i = 0, n = text.size();
  while (i < n && text[i].isSpace()) ++i;
  while (n > i && text[n - 1].isSpace()) --n;
  std::string c;
  c.reserve(std::size_t(n - i) + 2);
  if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
    if (text[i] == QLatin1Char('-')) c += '-';
    ++i;
  }
  const auto digits = [&] {
    std::string d;
    for (; i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) d += char(text[i].unicode());
    return d;
  };
  const std::string whole = digits();
  std::string fraction;
  if (i < n && (text[i] == QLatin1Char('.') || text[i] == QLatin1Char(','))) {
    ++i;
    fraction = digits();
  }
  if (i != n || (whole.empty() && fraction.empty())) return std::nullopt;
  c += whole.empty() ? std::string("0") : whole;
  if (!fraction.empty()) c += '.' + fraction;
  double v = 0;
  const auto r = std::from_chars(c.data(), c.data() + c.size(), v);
  if (r.ec != std::errc() || r.ptr != c.data() + c.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

QString TEditNumeric::NormalizedText() const {
  QString t = text();
  const QChar sep = StationDecimalSeparator();
  t.replace(QLatin1Char('.'), sep);
  t.replace(QLatin1Char(','), sep);
  return t;
}

float TEditNumeric::Value() const {
  if (text().isEmpty()) return NaN;
  const auto v = ParseNumber(text());
  const float f = v ? static_cast<float>(*v) : 0.0f;
  return std::isfinite(f) ? f : 0.0f;
}

QString TEditNumeric::FormatValue(float x) const {
  // Ten significant digits first (the original's precision), then the decimals.
  char digits[64];
  double d = static_cast<double>(x);
  const auto written = std::to_chars(digits, digits + sizeof digits, d, std::chars_format::general, 10);
  if (written.ec == std::errc()) std::from_chars(digits, written.ptr, d);
  QString s = QString::number(d, 'f', std::max(0, FDecimals));
  if (ParseNumber(s).value_or(1.0) == 0.0 && s.startsWith(QLatin1Char('-'))) s.remove(0, 1);
  s.replace(QLatin1Char('.'), StationDecimalSeparator());
  return s;
}

void TEditNumeric::ShowValueText(const QString& Text) {
  // The change flows write every value back several times per change. Writing the same text again would only
  // reset the cursor to the end, the selection and the undo history; when they are as it leaves them already (and
  // the practitioner is not in this editor), nothing is written.
  if (Text == text() && !hasFocus() && !hasSelectedText() && !isUndoAvailable() && !isRedoAvailable() &&
      cursorPosition() == Text.size())
    return;
  setText(Text);
}

void TEditNumeric::SetValue(float x) {
  if (std::isnan(x)) {
    ShowValueText(QString());
  } else {
    ShowValueText(FormatValue(NumericRound(x, FLowMinBound, FHighMinBound, FValueStep)));
    if (!text().isEmpty() && FHighMaxLocked) {
      if (x > FHighMaxBound)
        SetValue(FHighMaxBound);
      else if (x < FLowMaxBound)
        SetValue(FLowMaxBound);
    }
  }
  SetColorFromValue(x);
}

void TEditNumeric::SetRoundedValue(float NewValue) {
  SetValue(NumericRound(NewValue, FLowMinBound, FHighMinBound, FValueStep));
}

QVariant TEditNumeric::VarValue() const {
  if (text().isEmpty()) return QVariant();
  return QVariant(Value());
}

void TEditNumeric::SetVarValue(const QVariant& v) {
  if (v.isNull()) {
    setText(QString());
    return;
  }
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort: setText(QString::number(v.toLongLong())); break;
    case QMetaType::Float:
    case QMetaType::Double: {
      // The shortest text that reads back as the same number, never with an exponent.
      char buf[400];
      const auto r = v.typeId() == QMetaType::Float
                         ? std::to_chars(buf, buf + sizeof buf, v.toFloat(), std::chars_format::fixed)
                         : std::to_chars(buf, buf + sizeof buf, v.toDouble(), std::chars_format::fixed);
      if (r.ec != std::errc()) break;
      QString s = QString::fromLatin1(buf, r.ptr - buf);
      if (s.contains(QLatin1String("inf")) || s.contains(QLatin1String("nan"))) break;
      s.replace(QLatin1Char('.'), StationDecimalSeparator());
      setText(s);
      break;
    }
    default: break;
  }
}

bool TEditNumeric::IsNull() const { return text().trimmed().isEmpty(); }

void TEditNumeric::SetIsNull(bool) { setText(QString()); }

// ---- validity ----

bool TEditNumeric::IsValidMax() const {
  const float v = Value();
  if (std::isnan(v) || FLowMaxBound == FHighMaxBound) return true;
  return FLowMaxBound <= v && v <= FHighMaxBound;
}

bool TEditNumeric::IsValidMin() const {
  const float v = Value();
  if (std::isnan(v) || FLowMinBound == FHighMinBound) return true;
  return FLowMinBound <= v && v <= FHighMinBound;
}

bool TEditNumeric::IsValidMaxRequired() const { return !std::isnan(Value()) && IsValidMax(); }

bool TEditNumeric::IsValidMinRequired() const { return !std::isnan(Value()) && IsValidMin(); }

bool TEditNumeric::IsValid(bool UseMax) const { return UseMax ? IsValidMax() : IsValidMin(); }

bool TEditNumeric::IsValidRequired(bool UseMax) const { return UseMax ? IsValidMaxRequired() : IsValidMinRequired(); }

// ---- colour ----

void TEditNumeric::SetColorFromValue(float x) {
  // Outside the accepted range (NaN too): red and bold; outside the recommended one: red.
  const bool inAccepted = x >= FLowMaxBound && x <= FHighMaxBound;
  const bool inRecommended = x >= FLowMinBound && x <= FHighMinBound;
  FRed = !inAccepted || !inRecommended;
  FBold = !inAccepted;
  const QColor colour = FRed ? QColor(Qt::red) : QColor(Qt::black);
  // Set at every value shown: resolving a palette and a font again costs more than the comparison.
  QPalette p = palette();
  const bool shown = FColourSet && p.isBrushSet(QPalette::Active, QPalette::Text) &&
                     p.color(QPalette::Active, QPalette::Text) == colour &&
                     p.color(QPalette::Inactive, QPalette::Text) == colour &&
                     p.color(QPalette::Disabled, QPalette::Text) == colour && font().bold() == FBold;
  if (shown) return;
  p.setColor(QPalette::Text, colour);
  setPalette(p);
  QFont f = font();
  f.setBold(FBold);
  setFont(f);
  FColourSet = true;
}

bool TEditNumeric::IsRed() const { return FRed; }

bool TEditNumeric::IsBold() const { return FBold; }

// ---- steps ----

// A read-only editor shows its spin buttons but is not stepped by them.
void TEditNumeric::StepDown() {
  if (FValueStep == 0.0f || isReadOnly()) return;
  const float v = Value();
  SetValue((std::isnan(v) ? 0.0f : v) - FValueStep);
  emit Change();
}

void TEditNumeric::StepUp() {
  if (FValueStep == 0.0f || isReadOnly()) return;
  const float v = Value();
  SetValue((std::isnan(v) ? 0.0f : v) + FValueStep);
  emit Change();
}

// ---- tool-tip ----

void TEditNumeric::RebuildHint() {
  FHintSeparator = StationDecimalSeparator();
  FHintDecimals = FDecimals;
  FHintFont = font();
  FDisplayHint = FShowHint;
  FSpinEditVisible = FDisplayHint && FHighMinBound != FLowMinBound;
  UpdateSpinButtons();

  const int decimals = FDecimals != 0 ? 2 : 0;
  auto fmt = [&](double v) {
    QString s = QString::number(v, 'f', decimals);
    s.replace(QLatin1Char('.'), StationDecimalSeparator());
    return s;
  };
  if (!FDisplayHint || std::isnan(FLowMinBound) || std::isnan(FHighMinBound)) {
    setToolTip(QString());
    return;
  }
  const double low = FLowMinBound;
  const double high = FHighMinBound;
  const double step = FValueStep;
  QString hint;
  if ((high - low) - 2.0 * step > 0.001) {
    hint = TrKey("EditNumericRangeHint");
    for (const QString& value : {fmt(low), fmt(high), fmt(step)})
      if (const qsizetype at = hint.indexOf(QLatin1String("%s")); at >= 0) hint.replace(at, 2, value);
  } else {
    // Counted from an integer so that the list does not drift; a step of 0 lists the low bound once.
    for (int i = 0;; ++i) {
      const double v = low + i * step;
      if (v - high > 0.001) break;
      hint += QLatin1Char(' ') + fmt(v) + QLatin1Char(' ');
      if (!(step > 0.0) || i >= 1000) break;
    }
    hint = hint.trimmed();
    if (hint.isEmpty()) hint = QStringLiteral("<<<<>>>>");
  }
  setToolTip(hint);
}

void TEditNumeric::PlaceSpinButtons() {
  const int w = FSpEdit->isVisibleTo(this) ? std::max(14, height() / 2) : 0;
  FSpEdit->setGeometry(width() - w - 1, 1, w, std::max(0, height() - 2));
  setTextMargins(0, 0, w + UnitWidth(), 0);
  // A width cap keeps an editor from stretching over its row; it never cuts the value beside a unit and the arrows.
  if (const int needed = minimumSizeHint().width(); maximumWidth() < needed) setMaximumWidth(needed);
}

void TEditNumeric::resizeEvent(QResizeEvent* e) {
  QLineEdit::resizeEvent(e);
  PlaceSpinButtons();
}

void TEditNumeric::changeEvent(QEvent* e) {
  QLineEdit::changeEvent(e);
  if (e->type() == QEvent::ReadOnlyChange) UpdateSpinButtons();
}

void TEditNumeric::paintEvent(QPaintEvent* e) {
  QLineEdit::paintEvent(e);
  if (FUnit.isEmpty()) return;
  QPainter painter(this);
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::PlaceholderText));
  const int spin = FSpEdit->isVisibleTo(this) ? FSpEdit->width() + 1 : 0;
  const QRect area = rect().adjusted(0, 0, -(spin + 3), 0);
  painter.drawText(area, Qt::AlignRight | Qt::AlignVCenter, FUnit);
}

// ---- keyboard ----

bool TEditNumeric::KeyAccepted(QKeyEvent* e) {
  const QString typed = e->text();
  const int key = e->key();
  const QString t = text();
  const bool hasSel = hasSelectedText();
  const int caret = hasSel ? selectionStart() : cursorPosition();

  if (key == Qt::Key_Minus || typed == QLatin1String("-"))
    return caret == 0 && !(t.contains(QLatin1Char('-')) && !hasSel);
  if (typed == QLatin1String(".") || typed == QLatin1String(",")) {
    if (!FFilterChar.contains(typed.at(0))) return false;
    return !t.contains(QLatin1Char('.')) && !t.contains(QLatin1Char(','));
  }

  const bool erase = key == Qt::Key_Backspace || key == Qt::Key_Delete;
  const bool printable = !typed.isEmpty() && typed.at(0).isPrint();
  if (!erase && !printable) return true;  // navigation and other keys that do not change the text
  if (printable && (typed.size() != 1 || !FFilterChar.contains(typed.at(0)))) return false;

  // The text the key would leave.
  QString r = t;
  int pos = caret;
  if (hasSel) {
    r.remove(selectionStart(), selectedText().size());
  } else if (key == Qt::Key_Backspace) {
    if (pos > 0) r.remove(--pos, 1);
  } else if (key == Qt::Key_Delete) {
    r.remove(pos, 1);
  }
  if (printable) r.insert(pos, typed);
  if (IsIntermediateText(r)) return true;
  const auto v = ParseNumber(r);
  if (!v) return false;
  SetColorFromValue(static_cast<float>(*v));
  return true;
}

void TEditNumeric::keyPressEvent(QKeyEvent* e) {
  const Qt::KeyboardModifiers mods = e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
  if (mods != Qt::NoModifier) {
    QLineEdit::keyPressEvent(e);
    return;
  }
  switch (e->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Left:
    case Qt::Key_Right: QLineEdit::keyPressEvent(e); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      MoveFocusToNext();
      e->accept();
      return;
    default: break;
  }
  if (KeyAccepted(e))
    QLineEdit::keyPressEvent(e);
  else
    e->accept();
}

void FocusInView(QWidget* Target) {
  Target->setFocus(Qt::TabFocusReason);
  for (QWidget* w = Target->parentWidget(); w; w = w->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(w)) {
      if (area->widget() && area->widget()->isAncestorOf(Target)) area->ensureWidgetVisible(Target);
      return;
    }
}

// The next control under Scope: by explicit tab orders (the smallest one above ours, else the smallest of all),
// otherwise along the window's focus chain. Null when Scope holds no other control that takes the focus.
QWidget* TEditNumeric::NextUnder(QWidget* Scope) const {
  auto canTake = [&](QWidget* w) {
    return w != this && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(Scope);
  };
  if (const auto own = ControlTabOrder(this)) {
    QWidget* next = nullptr;
    QWidget* first = nullptr;
    int nextOrder = 0, firstOrder = 0;
    for (QWidget* w : Scope->findChildren<QWidget*>()) {
      const auto o = ControlTabOrder(w);
      if (!o || !canTake(w)) continue;
      if (*o > *own && (!next || *o < nextOrder)) {
        next = w;
        nextOrder = *o;
      }
      if (!first || *o < firstOrder) {
        first = w;
        firstOrder = *o;
      }
    }
    if (next || first) return next ? next : first;
  }
  for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
    if (Scope->isAncestorOf(w) && canTake(w)) return w;
  return nullptr;
}

void TEditNumeric::MoveFocusToNext() {
  // An editor that sits alone with its caption (a lens parameter) looks further out, so Enter still hands the
  // value over and goes on to the next parameter instead of doing nothing.
  for (QWidget* scope = parentWidget(); scope; scope = scope->isWindow() ? nullptr : scope->parentWidget())
    if (QWidget* target = NextUnder(scope)) {
      FocusInView(target);
      return;
    }
}

// ---- leaving ----

void TEditNumeric::Leave() {
  const bool edited = isModified();
  const QString t = NormalizedText();
  if (t != text()) setText(t);
  if (!text().isEmpty()) {
    const float v = Value();
    setText(FormatValue(NumericRound(v, FLowMinBound, FHighMinBound, FValueStep)));
    if (FHighMaxLocked) {
      const float r = Value();
      if (r > FHighMaxBound)
        SetValue(FHighMaxBound);
      else if (r < FLowMaxBound)
        SetValue(FLowMaxBound);
    }
  }
  SetColorFromValue(Value());
  if (edited) {
    setModified(false);
    emit Change();
  }
}

void TEditNumeric::focusOutEvent(QFocusEvent* e) {
  Leave();
  QLineEdit::focusOutEvent(e);
}
