#pragma once
// "Impressions porteur": what the wearer of a multifocal rigid lens complained of. One window for the whole
// program; it reloads from the active eye at every showing and writes every change straight to the eye.

#include "FrameEyeSource.h"
#include <QDialog>

#include <array>
#include <memory>
#include <string_view>

class QAbstractButton;
class QCheckBox;
class QPushButton;
class QWidget;
class TEditNumeric;
class TEyeData;
namespace Ui {
class FormWearerImpressions;
}

// The fourteen controls in tab order with their eye keys; two are additions (floats), the rest Booleans.
struct TWearerImpression {
  const char* Control;
  const char* Caption;  // translation key of the caption
  std::string_view Key;
  bool IsFloat;
};
extern const std::array<TWearerImpression, 14> WearerImpressions;

class TFormWearerImpressions : public QDialog, public TEyeSourceLink {
  Q_OBJECT
 public:
  explicit TFormWearerImpressions(QWidget* parent = nullptr);
  ~TFormWearerImpressions() override;
  // Takes the active eye and loads every control from it (runs when the window is shown).
  void FormShow();
  // Writes all fourteen keys from the controls (nothing while loading).
  void AnyValueChange();
  void RefreshAdditionalLayouts();

  TEyeData* Eye() const { return FEye; }
  bool ChangeEnabled() const { return FChangeEnabled; }
  QCheckBox* CheckBox(const char* Name) const;
  TEditNumeric* EditAddVP = nullptr;
  TEditNumeric* EditAddVI = nullptr;
  QWidget* LayoutAdditionalVP = nullptr;
  QWidget* LayoutAdditionalVI = nullptr;
  QWidget* LayoutAdditionalVL = nullptr;
  QPushButton* ButtonSave = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QWidget* ControlOf(const TWearerImpression& Row) const;
  std::unique_ptr<Ui::FormWearerImpressions> FUi;
  TEyeData* FEye = nullptr;
  bool FChangeEnabled = false;
};
