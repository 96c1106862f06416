/*
 * Declares the soft lens follow-up frame, whose widget pointers are shortcuts into the form: they
 * are null until the constructor copies them from FUi, and the widgets belong to their Qt parents.
 */
#pragma once
// A follow-up of a soft lens: the lens parameters with the addition profile, and the biomicroscopy
// observations (rotation, centering, diameter, mobility, push-up, upward gaze, wettability, comfort,
// hyperaemia, staining).

#include "UnitFrameLens.h"
#include "UnitRigidFlexibleFirst.h"
#include "UnitVars.h"

#include <memory>
#include <string>

class QComboBox;
class QLabel;
namespace Ui {
class FrameFlexibleN;
}

class TFrameFlexibleN : public TFrameLens, public IOther, public IBiomicroscopyValues {
  Q_OBJECT
 public:
  explicit TFrameFlexibleN(QWidget* AOwner = nullptr);
  ~TFrameFlexibleN() override;

  void OnValueChange(QObject* Sender) override;
  int GetBioValues(const std::string& Name) override;
  void SetBioValues(const std::string& Name, int Value) override;
  void SetParametersSettings(TModel Model) override;
  void FillFrame() override;

  // Carries a choice in the list over to the addition editor; SyncComboAdd goes the other way.
  void ComboBoxAddChange();
  void SyncComboAdd();
  void ButtonOptionalParametersClick();
  void ButtonReinitClick();

  // Built by the constructor after the form is set up; its own editors, combo and buttons are
  // connected there too.
  TLensParameters P;
  QLabel* LabelRotation = nullptr;
  QLabel* LabelRotationDegree = nullptr;
  TEditNumeric* EditRotation = nullptr;
  QComboBox* ComboBoxRotation = nullptr;
  QComboBox* ComboBoxVerticalCentering = nullptr;
  QComboBox* ComboBoxHorizontalCentering = nullptr;
  QComboBox* ComboBoxBioDiameter = nullptr;
  QComboBox* ComboBoxMobility = nullptr;
  QComboBox* ComboBoxPushup = nullptr;
  QComboBox* ComboBoxHighView = nullptr;
  QComboBox* ComboBoxWettability = nullptr;
  QComboBox* ComboBoxComfort = nullptr;
  QComboBox* ComboBoxHyperemia = nullptr;
  QComboBox* ComboBoxStaining = nullptr;

 private:
  std::unique_ptr<Ui::FrameFlexibleN> FUi;
  // False only while SyncComboAdd moves the list's selection, so that ComboBoxAddChange ignores
  // that move.
  bool FEnableComboboxAdd = true;
};
