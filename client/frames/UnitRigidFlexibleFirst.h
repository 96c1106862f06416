#pragma once
// The first lens of a rigid or soft fitting: the catalog parameters of the chosen model, the simulated
// fluorescein picture and tear-film chart of rigid lenses, the addition profile of soft multifocal lenses and
// the expected additional cylinder. The parameter block is shared with the two follow-up frames.

#include "UnitFrameLens.h"

#include <array>
#include <memory>

class QBoxLayout;
class QComboBox;
class QLabel;
class QPushButton;
class QWidget;
class TEditNumeric;
namespace Ui {
class FrameRigidFlexibleFirst;
}

// The addition profile a value selects: tag 0 selects none. First lens, models 27 and 29: up to 1.5 profile 1,
// up to 2.25 (or a combo of two items) 2, else 3; other models: up to 1.75 profile 1, else 2. Follow-up:
// up to 0.5 none, then as for models 27 and 29. A value that is not entered selects none in both.
int FirstLensAdditionTag(TModel Model, float Add, int ItemCount);
int FollowUpAdditionTag(float Add, int ItemCount);
// The tag a chosen profile writes into the addition editor: the tag up to 3, else NaN.
float AdditionOfProfileTag(int Tag);

// The eight catalog parameters with their layouts, the two buttons and the expected-refraction editors.
struct TLensParameters {
  QWidget* FlowLayoutParameters = nullptr;
  std::array<QWidget*, 8> Layouts{};  // Layoutr0 LayoutRp0 LayoutAxeInt LayoutDiameter LayoutSphere LayoutCylinder
                                      // LayoutAxeExt LayoutAdd
  TEditNumeric* Editr0 = nullptr;
  TEditNumeric* Editrp0 = nullptr;
  TEditNumeric* Editaxeint = nullptr;
  TEditNumeric* EditDiameter = nullptr;
  TEditNumeric* EditSphere = nullptr;
  TEditNumeric* EditCylinder = nullptr;
  TEditNumeric* Editaxeext = nullptr;
  TEditNumeric* EditAdd = nullptr;
  QComboBox* ComboBoxAdd = nullptr;  // first-lens and soft follow-up frames only
  QPushButton* ButtonOptionalParameters = nullptr;
  QPushButton* ButtonReinit = nullptr;
  QWidget* LayoutExpectedRefra = nullptr;
  TEditNumeric* EditExpectedRefraSph = nullptr;
  TEditNumeric* EditExpectedRefraCyl = nullptr;
  TEditNumeric* EditExpectedRefraAxe = nullptr;

  std::array<TEditNumeric*, 8> Editors() const {
    return {Editr0, Editrp0, Editaxeint, EditDiameter, EditSphere, EditCylinder, Editaxeext, EditAdd};
  }
  // Builds the block inside Parent (the caller places the returned widgets).
  static TLensParameters Build(QWidget* Parent, bool WithComboAdd);
  // Places the block in Column: the parameters, the row of the two buttons, the expected refraction.
  void Place(QBoxLayout* Column) const;
  // The catalog lens of the model shows, hides and bounds the parameters; outside the maker's staff mode the
  // parameters it fixes to one value are then disabled.
  void ApplyCatalog(TModel Model, bool Maker) const;
  // Outside the maker's staff mode a parameter the catalog fixes to one value is not edited.
  void EnableEditableOnly(bool Maker) const;
  // Parameter tab orders: the eight editors, then the addition combo when there is one.
  QList<QWidget*> ParameterTabOrder() const;
};

bool FrameMakerMode();

class TFrameRigidFlexibleFirst : public TFrameLens {
  Q_OBJECT
 public:
  explicit TFrameRigidFlexibleFirst(QWidget* AOwner = nullptr);
  ~TFrameRigidFlexibleFirst() override;

  void OnValueChange(QObject* Sender) override;
  void SetParametersSettings(TModel Model) override;

  void ButtonOptionalParametersClick();
  void ButtonReinitClick();
  void ComboBoxAddChange();
  // Selects the profile of the addition editor's value in a visible combo, without writing back.
  void SyncComboAdd();

  TLensParameters P;
  QWidget* LayoutResults = nullptr;
  QWidget* LayoutFluo = nullptr;
  QWidget* RectangleBackgroungFluo = nullptr;
  QWidget* Chart = nullptr;

 private:
  std::unique_ptr<Ui::FrameRigidFlexibleFirst> FUi;
  bool FEnableComboboxAdd = true;
  TModel FSettingsModel = lmUnknown;
};
