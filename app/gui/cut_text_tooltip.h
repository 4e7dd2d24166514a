#pragma once

#include <QStyledItemDelegate>

namespace app {

/// Draws a column as usual and, where the column is too narrow for a cell's text (shown cut,
/// "2026-12-2…"), shows the whole text as the cell's tooltip; a text that fits gets none.
class CutTextToolTipDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

}  // namespace app
