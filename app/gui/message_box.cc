#include "app/gui/message_box.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace app {
namespace {

// Room a title bar takes beside its caption: the window's icon and up to three buttons
// (minimise, maximise, close) with their margins, as desktops draw them.
constexpr int kTitleBarDecorationWidth = 160;

}  // namespace

void showMessageBox(QWidget* parent, const QString& caption, const QString& text,
                    const QString& informative) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
    if (!informative.isEmpty()) box.setInformativeText(informative);
    widenForCaption(box);
    box.exec();
}

void widenForCaption(QMessageBox& box) {
    // Captions are often drawn bold; measuring the bold face keeps room for either.
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const int wanted =
        QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + kTitleBarDecorationWidth;
    // QMessageBox fixes its own size from its layout and ignores a minimum width set on it; a
    // spacer across the layout's columns makes the layout itself ask for the width.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr) return;
    grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

}  // namespace app
