/*
 * Makes a row of read-only editors and fills them from an eye by result name. The order of Names
 * ties everything together: Build, Editors and ShowValues all match a name to its editor by index.
 */
#include "OrthokResultRow.h"

#include <QLabel>

#include <limits>

#include "EditNumerique.h"
#include "FrameEditors.h"
#include "UnitEyeData.h"
#include "UnitLens.h"

TOrthokResultRow TOrthokResultRow::Build(QWidget* Parent, const QString& Suffix, const char* LabelName,
                                         const std::array<std::string_view, 6>& TabOrder) {
  TOrthokResultRow r;
  // Must keep the order of Names: "PZ" is found at index 3, so its editor goes into the fourth
  // member listed here.
  TEditNumeric* TOrthokResultRow::*const members[6] = {&TOrthokResultRow::CZ,  &TOrthokResultRow::M,
                                                       &TOrthokResultRow::A,   &TOrthokResultRow::PZ,
                                                       &TOrthokResultRow::CZs, &TOrthokResultRow::PZs};
  // TabOrder needs all six names, as a missing one leaves its pointer null and ShowValues uses the
  // editors unchecked.
  for (std::string_view name : TabOrder)
    for (std::size_t i = 0; i < Names.size(); ++i)
      if (Names[i] == name) {
        TEditNumeric* e = MakeFrameEditor(
            Parent, QStringLiteral("Edit") + QString::fromLatin1(name.data(), qsizetype(name.size())) + Suffix, 2, -100,
            100);
        // The lens is computed: its parameters are shown, changed only through the adjustments.
        e->setReadOnly(true);
        if (name == "M")
          e->SetUnit(QStringLiteral("D"));
        else if (name != "A")
          e->SetUnit(QStringLiteral("mm"));
        r.*members[i] = e;
      }
  r.LabelM = MakeFrameLabel(Parent, LabelName, QStringLiteral("M"));
  return r;
}

void TOrthokResultRow::ShowModel(TModel Model) const {
  LabelM->setText(LensCatalog.GetSubType(Model) == lstOrthokM ? QStringLiteral("M") : QStringLiteral("H"));
}

void TOrthokResultRow::ShowToric(bool Toric) const {
  CZs->setVisible(Toric);
  PZs->setVisible(Toric);
}

// isHidden tells the editor's own state, even while the frame around it is not on screen;
// isVisible would then be false.
bool TOrthokResultRow::ToricShown() const { return !CZs->isHidden(); }

void TOrthokResultRow::ShowValues(const TEyeData& Eye) const {
  const std::array<TEditNumeric*, 6> editors = Editors();
  for (std::size_t i = 0; i < Names.size(); ++i)
    editors[i]->SetValue(Eye.GetDataFloat(Names[i], std::numeric_limits<float>::quiet_NaN()));
}
