#pragma once

#include <QString>
#include <functional>

class QMessageBox;
class QWidget;

namespace app {

/// Shows a message box with `caption`, `text` and, below it when not empty, `informative`
/// (the cause), and an OK button; returns when it is closed. The dialogs take one of these so
/// that tests can watch their messages.
using MessageBox =
    std::function<void(const QString& caption, const QString& text, const QString& informative)>;

/// The program's message box, as `MessageBox` describes it, over `parent`.
void showMessageBox(QWidget* parent, const QString& caption, const QString& text,
                    const QString& informative);

/// Makes `box` at least as wide as its caption needs in a title bar, beside the window
/// buttons; QMessageBox sizes itself by its text alone, so a short message cut the caption to
/// "D…". Call after the caption and texts are set, before the box is shown.
void widenForCaption(QMessageBox& box);

}  // namespace app
