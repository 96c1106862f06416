#pragma once
// The rows of the wearers list as the list view reads them: the decoded rows themselves, one entry each, with no
// item object per wearer. A header row per practitioner, never selectable; then that practitioner's wearers.
#include <QAbstractListModel>
#include <QString>

#include <cstdint>
#include <vector>

#include "UnitMainController.h"

class TWearersListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  // True on a header row.
  static constexpr int HeaderRole = Qt::UserRole + 1;
  // The wearer's birth date text, drawn at the right of the row.
  static constexpr int DetailRole = Qt::UserRole + 2;
  // The wearer's id (the practitioner's on a header row).
  static constexpr int IdRole = Qt::UserRole + 3;

  using QAbstractListModel::QAbstractListModel;

  // The list's rows, taken in at once (one reset of the views).
  void SetRows(const std::vector<TWearerRow>& Rows);
  // What wearer rows show beside their text (Qt::DecorationRole); none by default.
  void SetWearerDecoration(const QVariant& Decoration);

  // The row's text and kind without going through QVariant (the search filter reads every row).
  [[nodiscard]] const QString& Text(int Row) const { return FRows[static_cast<std::size_t>(Row)].Text; }
  [[nodiscard]] bool IsHeader(int Row) const { return FRows[static_cast<std::size_t>(Row)].Header; }

  [[nodiscard]] int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  [[nodiscard]] QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& Index) const override;

 private:
  struct TEntry {
    QString Text;
    QString Detail;
    std::int32_t Id = 0;
    bool Header = false;
  };
  std::vector<TEntry> FRows;
  QVariant FWearerDecoration;
};
