/*
 * Presents a point list owned elsewhere as a flat, read-only table. `shownRows_` is the number of
 * rows the view has been told about, which can lag behind the list, and `rowCount` and `data` go
 * by it. The owner therefore changes the list first and announces appended points afterwards, but
 * wraps a removal in the begin and end calls.
 */
#include "app/gui/point_table_model.h"

#include "app/core/string_table.h"

namespace app {
namespace {

// The unit's header string (134) comes before the value's (135) in the string table, but the
// list shows the value first.
constexpr int kHeaderStrings[] = {132, 133, 135, 134, 136};
// Indexed by `Column`, like the header strings above.
constexpr int kWidths[] = {45, 155, 80, 85, 165};

}  // namespace

PointTableModel::PointTableModel(const PointList& points, QPixmap rowImage, QObject* parent)
    : QAbstractTableModel(parent), points_(points), rowImage_(std::move(rowImage)) {}

int PointTableModel::columnWidth(int column) {
    return column >= 0 && column < ColumnCount ? kWidths[column] : 0;
}

// The points must already be in the list. With 3 rows shown and 5 points, rows 3 to 4 are
// announced in one step; with nothing new the call does nothing.
void PointTableModel::appendPointRow() {
    const int count = static_cast<int>(points_.size());
    if (count <= shownRows_) return;
    beginInsertRows({}, shownRows_, count - 1);
    shownRows_ = count;
    endInsertRows();
}

void PointTableModel::beginRemoveAllRows() { beginResetModel(); }

void PointTableModel::endRemoveAllRows() {
    // Taken from the list again, so points already present at this moment are shown too.
    shownRows_ = static_cast<int>(points_.size());
    endResetModel();
}

int PointTableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells have no children in a table.
    return parent.isValid() ? 0 : shownRows_;
}

int PointTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PointTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= shownRows_) return {};
    const DataPoint& point = *points_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DecorationRole && index.column() == IdColumn) return rowImage_;
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case IdColumn:
            return QString::fromStdU16String(point.id);
        case NameColumn:
            return QString::fromStdU16String(point.name);
        case ValueColumn:
            return QString::fromStdU16String(point.value);
        case UnitColumn:
            return QString::fromStdU16String(point.unit);
        case FunctionColumn:
            return QString::fromStdU16String(point.function);
        default:
            return {};
    }
}

QVariant PointTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) return {};
    if (role == Qt::DisplayRole) {
        return QString::fromStdU16String(loadString(kHeaderStrings[section]));
    }
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

}  // namespace app
