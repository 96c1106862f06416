#pragma once

#include "UnitWidgetSeams.h"

#include <QComboBox>
#include <QLabel>
#include <QList>
#include <QPointer>

#include <map>
#include <memory>
#include <string>
#include <vector>

// The fitting core's widget seams over the client's Qt controls. An adapter does not own its
// control; one whose control is gone does nothing and answers empty values.

class TComboSink : public IComboSink {
 public:
  explicit TComboSink(QComboBox* Combo);
  QComboBox* Widget() const { return FCombo; }

  void Clear() override;
  void AddItem(const std::string& Text, int Tag, float TagFloat, const std::string& TagString) override;
  int Count() const override;
  std::string ItemText(int Index) const override;
  int ItemTag(int Index) const override;
  float ItemTagFloat(int Index) const override;
  std::string ItemTagString(int Index) const override;
  int ItemIndex() const override;
  void SetItemIndex(int Index) override;
  bool SetChangeEventsEnabled(bool Enabled) override;
  void SetEnabled(bool Enabled) override;
  bool Enabled() const override;

 private:
  QPointer<QComboBox> FCombo;
};

// A combo refilled from scratch (Clear, then every item, then the selection) whose items are mostly the same as
// before: the new items are kept aside and the combo is rebuilt at Commit (or when its changes are given back,
// still silent) only when they differ; otherwise only the selection is set. Reads before Clear see the combo.
class TComboRefillSink : public IComboSink {
 public:
  explicit TComboRefillSink(QComboBox* Combo);
  ~TComboRefillSink() override;
  void Commit();

  void Clear() override;
  void AddItem(const std::string& Text, int Tag, float TagFloat, const std::string& TagString) override;
  int Count() const override;
  std::string ItemText(int Index) const override;
  int ItemTag(int Index) const override;
  float ItemTagFloat(int Index) const override;
  std::string ItemTagString(int Index) const override;
  int ItemIndex() const override;
  void SetItemIndex(int Index) override;
  bool SetChangeEventsEnabled(bool Enabled) override;
  void SetEnabled(bool Enabled) override;
  bool Enabled() const override;

 private:
  struct TItem {
    std::string Text;
    int Tag;
    float TagFloat;
    std::string TagString;
  };
  bool Staged(int Index) const { return Index >= 0 && Index < static_cast<int>(FItems.size()); }
  TComboSink FCombo;
  bool FStaging = false;
  std::vector<TItem> FItems;
  int FIndex = -1;
};

// Tab order of a control: kept as its "TabOrder" property (which Enter in a numeric editor follows)
// and applied to the window's focus chain among the siblings that have one, so Tab goes the same way.
class TTabOrderSink : public ITabOrderSink {
 public:
  explicit TTabOrderSink(QWidget* Control);
  void SetTabOrder(int TabOrder) override;

 private:
  QPointer<QWidget> FControl;
};

// The core's SetTabOrders over widgets: the tab orders 0, 1, 2, ... in list order.
void SetWidgetTabOrders(const QList<QWidget*>& Controls);

// A style sheet set again polishes the widget and its children again, even when it is the same text: the change
// flows set their colours at every value, so only a different sheet is set.
void SetStyleSheetIfChanged(QWidget* Widget, const QString& Sheet);

class TLabelSink : public ILabelSink {
 public:
  explicit TLabelSink(QLabel* Label);
  QLabel* Widget() const { return FLabel; }
  void SetText(const std::string& Text) override;
  std::string Text() const override;
  void SetVisible(bool Visible) override;
  bool Visible() const override;

 private:
  QPointer<QLabel> FLabel;
};

// A layout of a lens frame: any container widget. The controls it finds are searched by name
// without regard to case, depth first, among the controls of the kind asked for. The adapters it
// hands out live as long as this object.
class TFrameLayout : public IFrameLayout {
 public:
  explicit TFrameLayout(QWidget* Container);
  ~TFrameLayout() override;
  QWidget* Widget() const { return FContainer; }

  void BeginUpdate() override;
  void EndUpdate() override;
  void SetVisible(bool Visible) override;
  bool Visible() const override;

  IFrameLayout* FindLayout(std::string_view Name) override;
  INumericEditor* FindNumericEditor(std::string_view Name) override;
  IComboSink* FindCombo(std::string_view Name) override;
  ILabelSink* FindLabel(std::string_view Name) override;

 private:
  QPointer<QWidget> FContainer;
  int FUpdateDepth = 0;
  bool FUpdatesWereEnabled = true;
  std::map<const QWidget*, std::unique_ptr<TFrameLayout>> FLayouts;
  std::map<const QWidget*, std::unique_ptr<TComboSink>> FCombos;
  std::map<const QWidget*, std::unique_ptr<TLabelSink>> FLabels;
};
