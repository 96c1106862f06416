#pragma once
// "Optimisation": the optimisation card of a multifocal rigid lens follow-up, seven questions answered by
// pictures and check boxes. Each answer is the tag of its checked control, 0 for none.

#include <QDialog>

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "UnitFrameLens.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QRadioButton;
namespace Ui {
class FormRecordOptimization;
}

inline constexpr std::array<std::string_view, 7> OptimizationNames = {
    "CenteringLC", "AlignedPointsPosition", "Mobility", "MotionRange", "Wettability", "Fluorescein", "Translation"};

class TFormRecordOptimization : public QDialog, public IOptimizationCard {
  Q_OBJECT
 public:
  explicit TFormRecordOptimization(QWidget* parent = nullptr);
  ~TFormRecordOptimization() override;

  // The tag of the first checked control of the group in the table's order, 0 when none is checked.
  int GetOptimization(const std::string& Name) override;
  // The group is cleared first, then the control with that tag is checked (0 or an unknown tag: none), with
  // the group's change handlers held off.
  void SetOptimization(const std::string& Name, int Value) override;

  // The controls of a question, in the table's order (EBadDataNameException for another name).
  const std::vector<QAbstractButton*>& Controls(const std::string& Name) const;
  QAbstractButton* Control(const QString& ObjectName) const;

 private:
  // Keeps a check-box group exclusive: Sender checked unchecks the group's other boxes.
  void CheckBoxGroupChange(QCheckBox* Sender);
  std::unique_ptr<Ui::FormRecordOptimization> FUi;
  std::array<std::vector<QAbstractButton*>, 7> FControls;
  std::array<QButtonGroup*, 2> FRadioGroups{};
};
