#pragma once

#include <QString>
#include <QWidget>

// A line of text the program works out and shows beside the editors (the internal astigmatism): drawn as a label
// draws its text, but a new text only repaints it. A label measures itself again at each new text and has every
// layout up to the window's scroll area measured again with it, at each keystroke that changes the value; this
// one keeps one size, a line of the widest such value.
class TValueText : public QWidget {
 public:
  explicit TValueText(QWidget* Parent = nullptr);
  [[nodiscard]] QString text() const { return FText; }
  void setText(const QString& Text);
  void clear() { setText(QString()); }
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  QString FText;
};
