#pragma once
// Where a change that runs the fitting rules came from, as a plain value: the client builds it from the widget
// (its object name, and whether it is a control of the record editor's keratometry group or its lens-model
// combo), so the rules compare names and flags, never widget pointers.

#include <string>
#include <string_view>

struct TChangeSender {
  // False when the change came from no control (a programmatic refresh); Name may still be given then.
  bool Given = false;
  std::string Name;
  bool IsFromKera = false;
  bool IsModelCombo = false;

  // No control; the name, if any, is only compared by the rules that read it.
  static TChangeSender None(std::string_view SenderName = {}) { return {false, std::string(SenderName), false, false}; }
  static TChangeSender Control(std::string_view SenderName, bool FromKera = false, bool ModelCombo = false) {
    return {true, std::string(SenderName), FromKera, ModelCombo};
  }
};
