#pragma once

class QMessageBox;

namespace app {

/// Makes `box` at least as wide as its caption needs in a title bar, beside the window
/// buttons; QMessageBox sizes itself by its text alone, so a short message cut the caption to
/// "D…". Call after the caption and texts are set, before the box is shown.
void widenForCaption(QMessageBox& box);

}  // namespace app
