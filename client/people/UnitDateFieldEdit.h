#pragma once
// A date field that may be empty: "dd/MM/yyyy" on every station, a calendar and a clear button.
#include <QDate>
#include <QWidget>

#include <optional>
#include <string>

class QDateEdit;
class QToolButton;

class TDateFieldEdit : public QWidget {
  Q_OBJECT
 public:
  explicit TDateFieldEdit(QWidget* Parent = nullptr);

  std::optional<QDate> Date() const;
  void SetDate(std::optional<QDate> Date);
  // "dd/mm/yyyy", or empty.
  std::string Text() const;
  QDateEdit* Editor() const { return FEdit; }

 signals:
  void Changed();

 private:
  QDateEdit* FEdit;
  QToolButton* FClear;
};
