#pragma once
// The import-source dialog of the main window ("Import de topographies"): a record exchange file, the examination
// shown by the Tomey TMS-4 software or a Medmont export, as the station's topographers allow; and the import that
// follows the choice. The choices and the imports themselves are TMultiImportFlow and TMultiImport.
#include <QDialog>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UnitMultImportFlow.h"

class QLabel;
class QPushButton;
class QRadioButton;
namespace Ui {
class FormMultiImport;
}

class TFormMultiImport : public QDialog {
  Q_OBJECT
 public:
  // The choices for that topographer list (identifiers as text) and preferred topographer. Throws
  // std::invalid_argument for an entry of the list that is no integer.
  TFormMultiImport(const std::vector<std::string>& TopographList, std::int32_t PreferredTopograph,
                   TImportPlatform Platform = {}, QWidget* Parent = nullptr);
  ~TFormMultiImport() override;

  // Shows the dialog for the station's topographers and the current practitioner's preferred one: the chosen
  // source, siUnknown when cancelled or when the dialog fails (the failure is shown).
  static TSourceImport SourceImport(const TImportPlatform& Platform = {}, QWidget* Parent = nullptr);
  // The whole import from the main window, with the record import dialog ImportRecord: the record to open.
  static std::optional<TImportResult> InteractiveImport(std::int32_t UserId, IRecordImport& ImportRecord,
                                                        QWidget* Parent = nullptr);

  // "Importer": the dialog closes with the ticked button's source, unless the Tomey software is not ready.
  void ButtonImportClick();
  TSourceImport SrceImport() const { return Flow.Answer; }

  QRadioButton* RadioButton(TImportChoice Choice) const { return FRadios[static_cast<std::size_t>(Choice)]; }
  QWidget* LayoutWidget(int Layout) const { return FLayouts[static_cast<std::size_t>(Layout)]; }

  TMultiImportFlow Flow;
  QPushButton* ButtonCancel;
  QPushButton* ButtonImport;

 private:
  std::unique_ptr<Ui::FormMultiImport> FUi;
  std::array<QWidget*, ImportLayouts.size()> FLayouts{};
  std::array<QRadioButton*, ImportChoices.size()> FRadios{};
};
