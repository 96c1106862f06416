#pragma once
// "Ajuster le calcul": the practitioner's corrections of the first orthokeratology lens computation
// (keratometry and eccentricity of both meridians), the tear-meniscus targets and the prism stabilisation.
// TFormAdjustBase holds what it shares with the follow-up's "Analyse fluo avancée" (UnitFormAnalyseFluo).

#include "FrameEyeSource.h"
#include <QDialog>

#include <memory>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class TEditNumeric;
class TEyeData;
namespace Ui {
class FormAdjustCalc;
}

// The controller's names of the five tear-meniscus targets, in editor order.
inline constexpr const char* TearsMeniscusNames[] = {"Center", "R1", "R1s", "R3", "R3s"};

class TFormAdjustBase : public QDialog, public TEyeSourceLink {
  Q_OBJECT
 public:
  // The tear-meniscus target of a controller name ("Center", "R1", "R1s", "R3", "R3s"), NaN when empty;
  // EBadDataNameException for another name.
  float GetTearsMeniscus(const std::string& Name) const;
  void SetTearsMeniscus(const std::string& Name, float Value);
  // 1 or 0; writing a value above 0 ticks the box.
  int GetPrismStabilization() const;
  void SetPrismStabilization(int Value);
  // The four keratometry and eccentricity editors take the eye's values.
  void LoadKeratometry();
  // ... and are written back (every way of closing ends here).
  void StoreKeratometry();
  // The eye the dialog works on (the active eye when it was last shown).
  TEyeData* Eye() const { return FEye; }
  void SetEye(TEyeData* Eye) { FEye = Eye; }
  // The source of the eye, whose active eye the dialog takes at once and again at each showing.
  void SetEyeSource(const IEyeSource* Source) {
    TEyeSourceLink::SetEyeSource(Source);
    FEye = SourceActiveEye();
  }

  QGroupBox* LayoutKeraAdjustment = nullptr;
  TEditNumeric* EditNumericKeratometryMerFlat = nullptr;
  TEditNumeric* EditNumericKeratometryMerSteep = nullptr;
  TEditNumeric* EditNumericEccentricityMerFlat = nullptr;
  TEditNumeric* EditNumericEccentricityMerSteep = nullptr;
  QGroupBox* LayoutMeniscus = nullptr;
  TEditNumeric* EditNumericTearsMeniscusCenter = nullptr;
  TEditNumeric* EditNumericTearsMeniscusR1 = nullptr;
  TEditNumeric* EditNumericTearsMeniscusR1s = nullptr;
  TEditNumeric* EditNumericTearsMeniscusR3 = nullptr;
  TEditNumeric* EditNumericTearsMeniscusR3s = nullptr;
  QCheckBox* CheckBoxPrismStabilization = nullptr;
  QGroupBox* LayoutOpticalDiameter = nullptr;
  QCheckBox* CheckBoxMyopia = nullptr;
  TEditNumeric* EditNumericDiameterZOF = nullptr;
  TEditNumeric* EditNumericDiameterZOS = nullptr;
  QLabel* LabelDiameterZOF = nullptr;
  QLabel* LabelDiameterZOS = nullptr;

 protected:
  // Meniscus editors: whole microns; with a step, bounded to -32..32 in steps of 8.
  TFormAdjustBase(QWidget* parent, bool MeniscusStepped);
  ~TFormAdjustBase() override;
  // Enter moves to the next control instead of closing the dialog.
  void keyPressEvent(QKeyEvent* e) override;
  // Whether the tear-meniscus group shows: in the maker's mode or off the first lens.
  bool MeniscusVisible(bool Maker) const;
  TEditNumeric* MeniscusEditor(const std::string& Name) const;
  // The form's column: the groups, then the Save row, above which a dialog puts its own blocks.
  QVBoxLayout* Column = nullptr;
  // The form's Save button, which accepts the dialog; each dialog names it as before.
  QPushButton* SaveButton = nullptr;
  TEyeData* FEye = nullptr;

 private:
  std::unique_ptr<Ui::FormAdjustCalc> FUi;
};

class TFormAdjustCalc : public TFormAdjustBase {
  Q_OBJECT
 public:
  explicit TFormAdjustCalc(QWidget* parent = nullptr);
  void FormShow();
  // Every result (OK, Escape, the close box) stores the four keratometry values.
  void done(int Result) override;

  QPushButton* ButtonClose = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
};

// Whether the user mode is the maker's own; False when no services are registered.
bool DialogMakerMode();
