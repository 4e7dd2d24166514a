/*
 * Decides at hover time whether a cell's text is cut, by measuring it against the room the style
 * gives it.
 */
#include "app/gui/cut_text_tooltip.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>

namespace app {

bool CutTextToolTipDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                       const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
    if (event == nullptr || view == nullptr || event->type() != QEvent::ToolTip) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    QStyleOptionViewItem item = option;
    // Fills in the cell's own text and font from the model; the measurements below depend on both.
    initStyleOption(&item, index);
    const QStyle* style = item.widget != nullptr ? item.widget->style() : view->style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget);
    // The style keeps a small margin on each side of the text inside its rectangle.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, item.widget) + 1;
    // With a rectangle 80 pixels wide and a margin of 3, 74 remain: a text of 75 gets a tooltip,
    // one of 74 does not.
    const bool cut = item.fontMetrics.horizontalAdvance(item.text) > textRect.width() - 2 * margin;
    if (!cut) {
        // Removes a tip still showing from a neighbouring cell.
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), item.text, view, textRect);
    return true;
}

}  // namespace app
