#include "ValueText.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

TValueText::TValueText(QWidget* Parent) : QWidget(Parent) {}

void TValueText::setText(const QString& Text) {
  if (Text == FText) return;
  FText = Text;
  update();
}

QSize TValueText::sizeHint() const {
  const QFontMetrics metrics = fontMetrics();
  return {metrics.horizontalAdvance(QString::fromUtf8("-00.00 / 000°")), metrics.height()};
}

QSize TValueText::minimumSizeHint() const { return sizeHint(); }

void TValueText::paintEvent(QPaintEvent*) {
  if (FText.isEmpty()) return;
  QPainter painter(this);
  // As a label draws its plain text: left and centred vertically, in the palette's colour for its state.
  style()->drawItemText(&painter, contentsRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextForceLeftToRight,
                        palette(), isEnabled(), FText, foregroundRole());
}

void TValueText::changeEvent(QEvent* e) {
  // Another font gives another line height.
  if (e->type() == QEvent::FontChange) updateGeometry();
  QWidget::changeEvent(e);
}
