#pragma once
// "Paramètres": the optional parameters of a rigid lens and the parameters of the lens worn before a
// follow-up. Each numeric editor reads and writes the eye key derived from its own name.

#include "FrameEyeSource.h"
#include <QDialog>

#include <memory>
#include <string>

#include "UnitCommonTypes.h"

class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QPushButton;
class QWidget;
class TEditNumeric;
class TEyeData;
namespace Ui {
class FormOptionalParameters;
}

enum TInputType { itNormal, itOld };

// The eye key of an editor: "EditNumeric" + X reads and writes Old + X, where X = "DiameterA" stands for
// "diameter" and the prism editor "PrismeOptional" for "PrismOptional" (the key the validity rules, the lens
// texts and the order read). Empty for a name that is not an "EditNumeric" one.
std::string OptionalParameterKey(const std::string& Old, const std::string& EditorName);

// Which blocks the dialog shows for an input type and the eye's lens family (0 rigid, 1 soft, 2 orthok).
struct TOptionalBlocks {
  bool Kera = false;
  bool OrthoK = false;
  bool Principal = false;
  bool Optional = false;
};
TOptionalBlocks OptionalBlocksFor(TInputType InputType, int LensType);
// Sum of the visible blocks' widths + their number + 16.
int OptionalDialogWidth(const std::vector<int>& VisibleBlockWidths);

// The optional parameter of each catalog field: its layout's and its editor's names and step.
struct TOptionalParameter {
  const char* Field;
  const char* Layout;
  const char* Editor;
  const char* Caption;  // a symbol shown as it is, or the translation key of a word
  float Step;
  bool Translated = false;
};
extern const TOptionalParameter OptionalParameters[17];

class TFormOptionalParameters : public QDialog, public TEyeSourceLink {
  Q_OBJECT
 public:
  explicit TFormOptionalParameters(QWidget* parent = nullptr);
  ~TFormOptionalParameters() override;

  // Old := "" (itNormal) or "old_" (itOld), then the dialog is shown modally; its inputs take what it shows
  // only when the opener's track is editable (the frames and the record editor of both eyes share it).
  int ShowModalFor(TInputType InputType, bool Editable);
  // What showing does before the dialog appears (also for tests and screens): blocks, width, fill.
  void FormShow();
  void Fill();
  void OnAnyValueChange(QObject* Sender);
  void AdjustWidth();
  void RefreshOptionalLayouts(TModel Model);
  // Prepares the dialog for an input type without showing it.
  void SetInputType(TInputType InputType);

  TInputType InputType() const { return FInputType; }
  const std::string& Old() const { return FOld; }
  bool CascadeEnabled() const { return FCascadeEnabled; }
  TEyeData* Eye() const { return FEye; }
  // The editor of a name ("EditNumericr1Optional"), nullptr when none.
  TEditNumeric* Editor(const QString& Name) const;

  QWidget* FlowLayoutAllBlocks = nullptr;
  QGroupBox* LayoutKera = nullptr;
  QGroupBox* LayoutOrthoK = nullptr;
  QGroupBox* LayoutPrincipal = nullptr;
  QGroupBox* LayoutOptionalParameters = nullptr;
  QWidget* FlowLayout6 = nullptr;
  QWidget* FlowLayoutAll = nullptr;
  QComboBox* ComboBoxModels = nullptr;
  QComboBox* ComboBoxAdd = nullptr;
  TEditNumeric* EditNumericDiameterA = nullptr;
  TEditNumeric* EditNumericCZ = nullptr;
  TEditNumeric* EditNumericCZs = nullptr;
  TEditNumeric* EditNumericPZ = nullptr;
  TEditNumeric* EditNumericPZs = nullptr;
  TEditNumeric* EditNumericadd = nullptr;
  QPushButton* ButtonClose = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void StoreEditor(TEditNumeric* Editor);
  void LoadEditors(QWidget* Block);
  // Selects the profile of the stored addition in the addition combo (none when there is no such profile).
  void SelectStoredAddition();
  void CopyTo(TEditNumeric* Target, float Value);
  std::unique_ptr<Ui::FormOptionalParameters> FUi;
  TEyeData* FEye = nullptr;
  std::string FOld;
  TInputType FInputType = itNormal;
  bool FCascadeEnabled = false;
  bool FFilling = false;
};
