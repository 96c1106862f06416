/*
 * Holds widgets in plain public fields, so a test can build a small form, let the fitting core
 * fill it through the seam interfaces, and read the outcome back directly. A FakeLayout is the
 * root: its Add methods create named children and return references to them, and its Find methods
 * return the same objects as interface pointers. A combo reached by name is a FakeNamedCombo,
 * which adds only the name to FakeCombo. Setters store what they are given without signalling
 * anything; the one exception to plain storing is the combo's item index, which is checked against
 * the item count.
 */
#pragma once
// Plain stand-ins for the widgets the fitting core fills: a combo, a numeric editor, a label and a layout tree
// searched by name without regard to case, as the client's widgets are.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "UnitWidgetSeams.h"

namespace fake {

// The sizes are compared first, which keeps std::equal from reading past the end of b. The casts
// to unsigned char are needed because std::tolower is undefined for negative char values, such as
// the bytes of accented letters in UTF-8. In the default "C" locale only ASCII letters are folded.
inline bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace fake

class FakeCombo : public IComboSink {
 public:
  struct Item {
    std::string Text;
    int Tag;
    float TagFloat;
    std::string TagString;
  };
  std::vector<Item> Items;
  // -1 means that nothing is selected; adding items does not change it.
  int Index = -1;
  bool ChangeEvents = true;
  bool IsEnabled = true;
  int ClearCalls = 0;

  void Clear() override {
    // Counted even when the list is already empty, so a test can tell a needless refill from none.
    ++ClearCalls;
    Items.clear();
    Index = -1;
  }
  void AddItem(const std::string& Text, int Tag, float TagFloat, const std::string& TagString) override {
    Items.push_back({Text, Tag, TagFloat, TagString});
  }
  int Count() const override { return static_cast<int>(Items.size()); }
  std::string ItemText(int I) const override { return Items.at(I).Text; }
  int ItemTag(int I) const override { return Items.at(I).Tag; }
  float ItemTagFloat(int I) const override { return Items.at(I).TagFloat; }
  std::string ItemTagString(int I) const override { return Items.at(I).TagString; }
  int ItemIndex() const override { return Index; }
  // An index outside the list clears the selection: with three items 2 is kept, while 3 or -5
  // gives -1. Items must therefore be added before one is selected.
  void SetItemIndex(int I) override { Index = (I >= 0 && I < Count()) ? I : -1; }
  // Returns the previous state, so a caller can switch events off and later put back what it
  // found. The flag is only recorded; this combo raises no events.
  bool SetChangeEventsEnabled(bool Enabled) override { return std::exchange(ChangeEvents, Enabled); }
  void SetEnabled(bool Enabled) override { IsEnabled = Enabled; }
  bool Enabled() const override { return IsEnabled; }

  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const Item& item : Items) out.push_back(item.Text);
    return out;
  }
  std::vector<std::string> TagStrings() const {
    std::vector<std::string> out;
    for (const Item& item : Items) out.push_back(item.TagString);
    return out;
  }
};

class FakeNumericEditor : public INumericEditor {
 public:
  std::string Name;
  float FLowMinBound = 0, FHighMinBound = 0, FLowMaxBound = 0, FHighMaxBound = 0, FValueStep = 0;
  int FDecimals = 2;
  bool FShowHint = false;
  // NaN marks an editor that was never given a value, which 0 could not. Test it with std::isnan,
  // since NaN compares unequal even to itself.
  float FValue = std::numeric_limits<float>::quiet_NaN();

  explicit FakeNumericEditor(std::string AName) : Name(std::move(AName)) {}
  float LowMinBound() const override { return FLowMinBound; }
  void SetLowMinBound(float V) override { FLowMinBound = V; }
  float HighMinBound() const override { return FHighMinBound; }
  void SetHighMinBound(float V) override { FHighMinBound = V; }
  float LowMaxBound() const override { return FLowMaxBound; }
  void SetLowMaxBound(float V) override { FLowMaxBound = V; }
  float HighMaxBound() const override { return FHighMaxBound; }
  void SetHighMaxBound(float V) override { FHighMaxBound = V; }
  float ValueStep() const override { return FValueStep; }
  void SetValueStep(float V) override { FValueStep = V; }
  int Decimals() const override { return FDecimals; }
  void SetDecimals(int V) override { FDecimals = V; }
  bool ShowHint() const override { return FShowHint; }
  void SetShowHint(bool V) override { FShowHint = V; }
  float Value() const override { return FValue; }
  void SetValue(float V) override { FValue = V; }
};

class FakeLabel : public ILabelSink {
 public:
  std::string Name, FText;
  bool FVisible = true;
  explicit FakeLabel(std::string AName) : Name(std::move(AName)) {}
  void SetText(const std::string& T) override { FText = T; }
  std::string Text() const override { return FText; }
  void SetVisible(bool V) override { FVisible = V; }
  bool Visible() const override { return FVisible; }
};

class FakeNamedCombo : public FakeCombo {
 public:
  std::string Name;
  explicit FakeNamedCombo(std::string AName) : Name(std::move(AName)) {}
};

// A layout owning its children; the searches walk the whole tree depth first.
class FakeLayout : public IFrameLayout {
 public:
  std::string Name;
  bool FVisible = true;
  // Counted apart, so a test can check that each BeginUpdate was matched by an EndUpdate.
  int BeginUpdateCalls = 0, EndUpdateCalls = 0;
  // Children are held by pointer, so the references returned by the Add methods stay valid when a
  // vector grows.
  std::vector<std::unique_ptr<FakeLayout>> Layouts;
  std::vector<std::unique_ptr<FakeNumericEditor>> Editors;
  std::vector<std::unique_ptr<FakeNamedCombo>> Combos;
  std::vector<std::unique_ptr<FakeLabel>> Labels;

  explicit FakeLayout(std::string AName = {}) : Name(std::move(AName)) {}

  FakeLayout& AddLayout(const std::string& N) { return *Layouts.emplace_back(std::make_unique<FakeLayout>(N)); }
  FakeNumericEditor& AddEditor(const std::string& N) {
    return *Editors.emplace_back(std::make_unique<FakeNumericEditor>(N));
  }
  FakeNamedCombo& AddCombo(const std::string& N) { return *Combos.emplace_back(std::make_unique<FakeNamedCombo>(N)); }
  FakeLabel& AddLabel(const std::string& N) { return *Labels.emplace_back(std::make_unique<FakeLabel>(N)); }

  void BeginUpdate() override { ++BeginUpdateCalls; }
  void EndUpdate() override { ++EndUpdateCalls; }
  void SetVisible(bool V) override { FVisible = V; }
  bool Visible() const override { return FVisible; }

  // The layout itself is never a candidate, only its descendants. Each child is tested before its
  // own subtree, and that subtree before the next sibling, so with duplicate names the first in
  // this order wins.
  IFrameLayout* FindLayout(std::string_view N) override {
    for (auto& layout : Layouts) {
      if (fake::SameName(layout->Name, N)) return layout.get();
      if (IFrameLayout* found = layout->FindLayout(N)) return found;
    }
    return nullptr;
  }
  INumericEditor* FindNumericEditor(std::string_view N) override { return Find(&FakeLayout::Editors, N); }
  IComboSink* FindCombo(std::string_view N) override { return Find(&FakeLayout::Combos, N); }
  ILabelSink* FindLabel(std::string_view N) override { return Find(&FakeLayout::Labels, N); }

 private:
  // One search for the three control kinds: Member selects the vector to look in and is passed on
  // unchanged to the nested layouts. A layout's own controls are all tried before any child
  // layout, so on a duplicate name the outer control wins.
  template <typename T>
  T* Find(std::vector<std::unique_ptr<T>> FakeLayout::*Member, std::string_view N) {
    for (auto& control : this->*Member)
      if (fake::SameName(control->Name, N)) return control.get();
    for (auto& layout : Layouts)
      if (T* found = layout->Find(Member, N)) return found;
    return nullptr;
  }
};
