#pragma once

#include "UnitWidgetSeams.h"

#include <QFont>
#include <QLineEdit>
#include <QString>
#include <QVariant>

#include <optional>

class QToolButton;
class QValidator;

// The spin button pair at the right edge of a numeric editor.
class TSpinEditButton : public QWidget {
  Q_OBJECT
 public:
  explicit TSpinEditButton(QWidget* parent = nullptr);
  QToolButton* UpButton() const { return FUp; }
  QToolButton* DownButton() const { return FDown; }

 signals:
  void UpClick();
  void DownClick();

 private:
  QToolButton* FUp;
  QToolButton* FDown;
};

// The focus to a control as Tab gives it, brought into view in the scroll area it lies in: what the practitioner
// types next is seen. Enter in the numeric editors and the record editor's own key moves use it.
void FocusInView(QWidget* Target);

// The client's one number editor: two nested ranges (accepted [LowMax, HighMax] around the recommended
// [LowMin, HighMin]), a step grid anchored at LowMin, a number of decimals, an optional clamp into the
// accepted range, colouring against the ranges, a key filter that only lets numbers through, a tool-tip
// with the allowed values and optional spin buttons. An empty text means no value (NaN).
//
// Numbers are written with the station's decimal separator and without thousands separators, so that
// every value written reads back equal; both "." and "," are accepted as the decimal separator.
// It is also the fitting core's INumericEditor, so the catalog and the rules set it up directly.
class TEditNumeric : public QLineEdit, public INumericEditor {
  Q_OBJECT
  Q_PROPERTY(float LowMinBound READ LowMinBound WRITE SetLowMinBound)
  Q_PROPERTY(float LowMaxBound READ LowMaxBound WRITE SetLowMaxBound)
  Q_PROPERTY(float HighMinBound READ HighMinBound WRITE SetHighMinBound)
  Q_PROPERTY(float HighMaxBound READ HighMaxBound WRITE SetHighMaxBound)
  Q_PROPERTY(float ValueStep READ ValueStep WRITE SetValueStep)
  Q_PROPERTY(int Decimals READ Decimals WRITE SetDecimals)
  Q_PROPERTY(bool SpinEditVisible READ SpinEditVisible WRITE SetSpinEditVisible)
  Q_PROPERTY(bool DisplayHint READ DisplayHint WRITE SetDisplayHint)
  Q_PROPERTY(bool ShowHint READ ShowHint WRITE SetShowHint)
  Q_PROPERTY(bool HighMaxLocked READ HighMaxLocked WRITE SetHighMaxLocked)

 public:
  explicit TEditNumeric(QWidget* parent = nullptr);

  // Kept for the owner's use; the control itself never reads it.
  bool StopSetValue = false;

  float LowMinBound() const override { return FLowMinBound; }
  float LowMaxBound() const override { return FLowMaxBound; }
  float HighMinBound() const override { return FHighMinBound; }
  float HighMaxBound() const override { return FHighMaxBound; }
  float ValueStep() const override { return FValueStep; }
  int Decimals() const override { return FDecimals; }
  bool SpinEditVisible() const { return FSpinEditVisible; }
  bool DisplayHint() const { return FDisplayHint; }
  bool ShowHint() const override { return FShowHint; }
  bool HighMaxLocked() const { return FHighMaxLocked; }

  void SetLowMinBound(float v) override;
  void SetLowMaxBound(float v) override;
  void SetHighMinBound(float v) override;
  void SetHighMaxBound(float v) override;
  void SetValueStep(float v) override;
  void SetDecimals(int v) override;
  void SetSpinEditVisible(bool v);
  void SetDisplayHint(bool v);
  // Whether the control shows hints at all (the toolkit's own setting); the tool-tip follows it.
  void SetShowHint(bool v) override;
  void SetHighMaxLocked(bool v) { FHighMaxLocked = v; }

  // NaN for an empty text, 0 for a text that is no number. Emits no change signal.
  float Value() const override;
  void SetValue(float x) override;
  void SetRoundedValue(float NewValue);
  QVariant VarValue() const;
  void SetVarValue(const QVariant& v);
  bool IsNull() const;
  void SetIsNull(bool);

  bool IsValidMax() const;
  bool IsValidMin() const;
  bool IsValidMaxRequired() const;
  bool IsValidMinRequired() const;
  bool IsValid(bool UseMax) const;
  bool IsValidRequired(bool UseMax) const;

  TSpinEditButton* SpEdit() const { return FSpEdit; }
  // The unit written after the number inside the editor (not part of its text); empty for none.
  void SetUnit(const QString& Unit);
  const QString& Unit() const { return FUnit; }
  // The accepted characters ("0123456789-.," or "0123456789-" without decimals).
  QString FilterChar() const { return FFilterChar; }
  // Black, red, or red and bold, from a value (see the colour rule in the source).
  void SetColorFromValue(float x);
  bool IsRed() const;
  bool IsBold() const;

  // Number text as the editor writes it: rounded to 10 significant digits, then Decimals decimals,
  // the station's decimal separator, no thousands separators.
  QString FormatValue(float x) const;
  // Reads a number written with "." or ",", optionally signed; nullopt when it is no number.
  static std::optional<double> ParseNumber(const QString& text);

  // Spin handlers: the value (empty counts as 0) minus or plus the step.
  void StepDown();
  void StepUp();

  // Room for a value of two figures and its decimals, whole, beside the unit and the spin buttons.
  QSize minimumSizeHint() const override;

 signals:
  // The practitioner changed the value: emitted when the control is left (also by Enter) after the
  // text was edited, and after a spin click. Values set by code emit only textChanged.
  void Change();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  bool KeyAccepted(QKeyEvent* e);
  void ShowValueText(const QString& Text);
  void MoveFocusToNext();
  QWidget* NextUnder(QWidget* Scope) const;
  void RebuildHint();
  // Whether the hint, the arrows and the margins were built from the editor as it is now, and a bound or the step
  // set to a value: built again only when it changes or they are not.
  bool HintCurrent() const;
  void SetHintInput(float& Field, float Value);
  void PlaceSpinButtons();
  // The spin pair is shown while wanted and the editor takes input: a read-only editor shows no arrows.
  void UpdateSpinButtons();
  int UnitWidth() const;
  void Leave();
  QString NormalizedText() const;

  TSpinEditButton* FSpEdit = nullptr;
  QValidator* FValidator = nullptr;
  float FLowMinBound = 0.0f;
  float FHighMaxBound = 0.0f;
  float FHighMinBound = 0.0f;
  float FLowMaxBound = 0.0f;
  bool FHighMaxLocked = false;
  int FDecimals = 0;
  float FValueStep = 0.0f;
  bool FSpinEditVisible = false;
  bool FDisplayHint = false;
  bool FShowHint = true;
  // What the hint was last built with.
  QChar FHintSeparator;
  int FHintDecimals = -1;
  QFont FHintFont;
  QString FFilterChar;
  QString FUnit;
  bool FRed = false;
  bool FBold = false;
  bool FColourSet = false;
};
