#pragma once

#include <QAbstractTableModel>
#include <QPixmap>

#include "app/core/data_point.h"

namespace app {

/// The result list's model: one row per `DataPoint` of a point list that the dialog owns. The
/// texts stay in the points and are read whenever the view asks; rows are announced with
/// `appendPointRow` and `removeAllRows` as the dialog changes the list.
class PointTableModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    /// Columns in display order: ID, 点名 (name), 值 (value), 单位 (unit), 描述 (function).
    enum Column { IdColumn, NameColumn, ValueColumn, UnitColumn, FunctionColumn, ColumnCount };

    /// `points` must outlive the model. `rowImage` is the picture shown on every row.
    PointTableModel(const PointList& points, QPixmap rowImage, QObject* parent = nullptr);

    /// The width in pixels of each column when the list is made.
    static int columnWidth(int column);

    /// Shows the rows of points appended since the last call (the list only grows at its end).
    void appendPointRow();
    /// Call before the dialog empties the point list and `endRemoveAllRows` after.
    void beginRemoveAllRows();
    void endRemoveAllRows();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    const PointList& points_;
    QPixmap rowImage_;
    int shownRows_ = 0;
};

}  // namespace app
