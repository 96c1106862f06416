#pragma once

#include <functional>

class QObject;
class QWidget;

// Groups of radio buttons inside a layout (a container widget). Only controls that are exactly
// radio buttons count, except in CheckRadioButtonByTag.
struct TLayoutHelper {
  // The change handler of a radio button; it receives the button as sender.
  using TNotifyEvent = std::function<void(QObject* Sender)>;

  // Every radio button of the layout's tree gets Handler as its one change handler (none clears it).
  static void CommonAssignRadioButtonOnChange(QWidget* Layout, TNotifyEvent Handler);
  static void AssignRadioButtonOnChange(QWidget* Layout, TNotifyEvent Handler);
  static void ClearRadioButtonOnChange(QWidget* Layout);
  // The tag of the first checked radio button of the tree, -1 when none is checked.
  static int RadioButtonItemindex(const QWidget* Layout);
  // Among the layout's direct children that are radio buttons (subclasses too): -1 unchecks all,
  // another tag checks the first button with that tag and leaves the others to its group.
  static void CheckRadioButtonByTag(QWidget* Layout, int Tag);
};
