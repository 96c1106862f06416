#pragma once
// The widgets the fitting core fills and sets up, seen through small abstract interfaces. The client's widget
// kit implements them over its Qt controls; tests implement them with plain objects. Nothing here owns a widget.

#include <string>
#include <string_view>

// A combo box whose items carry, besides their text, an integer tag, a float tag and a text tag.
class IComboSink {
 public:
  virtual ~IComboSink() = default;

  virtual void Clear() = 0;
  // Appends one item; the float tag is NaN and the text tag empty where the filler has none.
  virtual void AddItem(const std::string& Text, int Tag, float TagFloat, const std::string& TagString) = 0;
  virtual int Count() const = 0;
  virtual std::string ItemText(int Index) const = 0;
  virtual int ItemTag(int Index) const = 0;
  virtual float ItemTagFloat(int Index) const = 0;
  virtual std::string ItemTagString(int Index) const = 0;
  // -1 when nothing is selected; setting -1 selects nothing.
  virtual int ItemIndex() const = 0;
  virtual void SetItemIndex(int Index) = 0;
  // Stops (False) or restores (True) the combo's change notifications while a filler rebuilds it; returns the
  // previous state so that nested fillers restore what they found.
  virtual bool SetChangeEventsEnabled(bool Enabled) = 0;
  virtual void SetEnabled(bool Enabled) = 0;
  virtual bool Enabled() const = 0;
};

// A control that takes part in a tab order.
class ITabOrderSink {
 public:
  virtual ~ITabOrderSink() = default;
  virtual void SetTabOrder(int TabOrder) = 0;
};

// A text label (advice and warning labels, parameter captions).
class ILabelSink {
 public:
  virtual ~ILabelSink() = default;
  virtual void SetText(const std::string& Text) = 0;
  virtual std::string Text() const = 0;
  virtual void SetVisible(bool Visible) = 0;
  virtual bool Visible() const = 0;
};

// The numeric editor of a lens parameter. Two nested ranges: the accepted one [LowMaxBound, HighMaxBound] and
// the recommended one [LowMinBound, HighMinBound], whose low end is also the origin of the step grid.
class INumericEditor {
 public:
  virtual ~INumericEditor() = default;

  virtual float LowMinBound() const = 0;
  virtual void SetLowMinBound(float Value) = 0;
  virtual float HighMinBound() const = 0;
  virtual void SetHighMinBound(float Value) = 0;
  virtual float LowMaxBound() const = 0;
  virtual void SetLowMaxBound(float Value) = 0;
  virtual float HighMaxBound() const = 0;
  virtual void SetHighMaxBound(float Value) = 0;
  // 0 means no step.
  virtual float ValueStep() const = 0;
  virtual void SetValueStep(float Value) = 0;
  virtual int Decimals() const = 0;
  virtual void SetDecimals(int Value) = 0;
  virtual bool ShowHint() const = 0;
  virtual void SetShowHint(bool Value) = 0;
  // NaN for an empty editor.
  virtual float Value() const = 0;
  virtual void SetValue(float Value) = 0;
};

// A layout of a lens frame: a container that can be shown or hidden and searched by control name. The searches
// walk the layout's whole control tree depth first and return the first control of that kind whose name equals
// Name without regard to case, or nullptr when there is none.
class IFrameLayout {
 public:
  virtual ~IFrameLayout() = default;

  // Brackets a batch of changes so that the frame is laid out once.
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual void SetVisible(bool Visible) = 0;
  virtual bool Visible() const = 0;

  virtual IFrameLayout* FindLayout(std::string_view Name) = 0;
  virtual INumericEditor* FindNumericEditor(std::string_view Name) = 0;
  virtual IComboSink* FindCombo(std::string_view Name) = 0;
  virtual ILabelSink* FindLabel(std::string_view Name) = 0;
};

// BeginUpdate/EndUpdate of a layout, also when a step in between throws.
class TLayoutUpdate {
 public:
  explicit TLayoutUpdate(IFrameLayout& Layout) : FLayout(Layout) { FLayout.BeginUpdate(); }
  ~TLayoutUpdate() { FLayout.EndUpdate(); }
  TLayoutUpdate(const TLayoutUpdate&) = delete;
  TLayoutUpdate& operator=(const TLayoutUpdate&) = delete;

 private:
  IFrameLayout& FLayout;
};

// Change notifications of a combo held off for a scope, restored to their previous state afterwards.
class TComboChangesHeld {
 public:
  explicit TComboChangesHeld(IComboSink& Combo) : FCombo(Combo), FWasEnabled(Combo.SetChangeEventsEnabled(false)) {}
  ~TComboChangesHeld() { FCombo.SetChangeEventsEnabled(FWasEnabled); }
  TComboChangesHeld(const TComboChangesHeld&) = delete;
  TComboChangesHeld& operator=(const TComboChangesHeld&) = delete;

 private:
  IComboSink& FCombo;
  bool FWasEnabled;
};
