#pragma once
// The modal dialog of the orthokeratology follow-up that asks whether the worn lens's diameter is right and
// sets the new diameter from the answer. It works on the active eye; only "Enregistrer" stores.

#include "FrameEyeSource.h"
#include <QDialog>

#include <memory>

class QPushButton;
class TEyeData;
class TFrameOrthokNDiameter;
namespace Ui {
class FormAdjustDiameter;
}

class TFormAdjustDiameter : public QDialog, public TEyeSourceLink {
  Q_OBJECT
 public:
  explicit TFormAdjustDiameter(QWidget* parent = nullptr);
  ~TFormAdjustDiameter() override;

  // Takes the active eye and shows its stored answer (runs when the dialog is shown).
  void FormShow();
  // With OK: stores the answer (-1 when no radio is checked), the chosen steps (-1 when none), "diameter"
  // from "old_diameter", and "diameter1" and "diameter2" as "diameter". Any other result stores nothing.
  void done(int Result) override;

  TFrameOrthokNDiameter* FrameOrthokNDiameter() const { return FFrame; }
  QPushButton* ButtonSave() const { return FButtonSave; }
  TEyeData* Eye() const { return FEye; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  std::unique_ptr<Ui::FormAdjustDiameter> FUi;
  TFrameOrthokNDiameter* FFrame = nullptr;
  QPushButton* FButtonSave = nullptr;
  TEyeData* FEye = nullptr;
};
