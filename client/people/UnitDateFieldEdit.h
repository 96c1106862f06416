#pragma once
// A date field that may be empty: typed as dd/mm/yyyy (with or without separators) on every station, or picked
// in a calendar; a clear button empties it.
#include <QDate>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>

class QCalendarWidget;
class QLineEdit;
class QToolButton;

class TDateFieldEdit : public QWidget {
  Q_OBJECT
 public:
  explicit TDateFieldEdit(QWidget* Parent = nullptr);

  // The date of the field; none when it is empty or its text is no date.
  std::optional<QDate> Date() const;
  void SetDate(std::optional<QDate> Date);
  // Whether the field is empty or holds a date.
  bool IsValid() const;
  // "dd/mm/yyyy", or empty (also for a text that is no date: IsValid tells).
  std::string Text() const;
  // The message that refuses the field's text when it is no date.
  std::string InvalidMessage() const;
  QLineEdit* Editor() const { return FEdit; }
  QToolButton* CalendarButton() const { return FCalendarButton; }
  QToolButton* ClearButton() const { return FClear; }
  // The calendar the calendar button opens (hidden until then).
  QCalendarWidget* Calendar() const { return FCalendar; }

  // A date typed as dd/mm/yyyy: day and month of one or two digits and a year of four, separated by '/', '.',
  // '-' or spaces, or eight digits without separators. None for an empty text or one that is no date.
  static std::optional<QDate> ParseDate(const QString& Text);

 signals:
  void Changed();

 private:
  void ShowCalendar();

  QLineEdit* FEdit;
  QToolButton* FCalendarButton;
  QToolButton* FClear;
  QWidget* FPopup;
  QCalendarWidget* FCalendar;
};
