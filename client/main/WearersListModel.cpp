/*
 * Holds the rows of a list view in a plain vector that is replaced whole under a model reset. The
 * view then pulls texts, kinds and flags by row number, so a row number kept from before SetRows
 * may mean another row afterwards.
 */
#include "WearersListModel.h"

void TWearersListModel::SetRows(const std::vector<TWearerRow>& Rows) {
  beginResetModel();
  FRows.clear();
  FRows.reserve(Rows.size());
  for (const TWearerRow& r : Rows)
    FRows.push_back({QString::fromStdString(r.Text), QString::fromStdString(r.Detail), r.Id, r.Header});
  endResetModel();
}

void TWearersListModel::SetWearerDecoration(const QVariant& Decoration) {
  FWearerDecoration = Decoration;
  // Announces the decoration role alone, which leaves texts and selection untouched. With no rows
  // the last index would be row -1, hence the check.
  if (!FRows.empty()) emit dataChanged(index(0), index(rowCount() - 1), {Qt::DecorationRole});
}

int TWearersListModel::rowCount(const QModelIndex& Parent) const {
  // A valid parent is itself a row, and rows of a flat list have no children.
  return Parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

QVariant TWearersListModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid() || Index.row() >= rowCount()) return {};
  const TEntry& e = FRows[static_cast<std::size_t>(Index.row())];
  switch (Role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return e.Text;
    case Qt::DecorationRole: return e.Header ? QVariant() : FWearerDecoration;
    case HeaderRole: return e.Header;
    case DetailRole: return e.Detail;
    case IdRole: return e.Id;
    default: return {};
  }
}

Qt::ItemFlags TWearersListModel::flags(const QModelIndex& Index) const {
  if (!Index.isValid() || Index.row() >= rowCount()) return Qt::NoItemFlags;
  return FRows[static_cast<std::size_t>(Index.row())].Header ? Qt::ItemIsEnabled
                                                             : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
