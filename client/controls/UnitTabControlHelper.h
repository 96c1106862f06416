#pragma once

#include <QString>

class QRadioButton;
class QTabWidget;
class QWidget;

// Checks of a wizard's tabs: whether every visible input of a tab is filled in.
struct TTabControlHelper {
  // Every visible input on the tab at Index is filled: a plain line edit holds text, a numeric
  // editor a value, a combo box a selection, and every radio group has a checked button.
  // True for a tab without inputs. The tab need not be the current one.
  static bool TabFilled(const QTabWidget* Tabs, int Index);
  // The current tab is not the last one and it is filled.
  static bool NextTabAllowed(const QTabWidget* Tabs);
  // Tabs 1 to the last are filled (tab 0 is not checked).
  static bool AllTabsFilled(const QTabWidget* Tabs);
};

// The button is checked, or another radio button of its group under TabItem is.
bool RadioGroupAssigned(const QRadioButton* Button, const QWidget* TabItem);

// The group a radio button belongs to: its "GroupName" property when given, else its button group,
// else its parent (Qt makes radio buttons of one parent exclusive). Compared without regard to case.
QString RadioGroupName(const QRadioButton* Button);
