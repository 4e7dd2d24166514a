#pragma once

#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <vector>

namespace app {

/// Icon 128, the application icon: a heat meter with its display, drawn at 32×32 and 16×16.
QIcon applicationIcon();

/// Cursor 132, the link's pointing hand: 32×32 in two colours (black outline, white fill),
/// hot spot at the tip of the index finger.
QCursor linkCursor();

/// Bitmap 148 cut into the small images of the result list: four pictures of 14×16 pixels from
/// one 56×16 strip drawn in the 16 VGA colours, magenta (255, 0, 255) made transparent.
/// The list shows image 3 (the fourth) on every row.
std::vector<QPixmap> resultListImages();

/// The whole 56×16 strip of bitmap 148 before magenta is made transparent.
QImage resultListBitmap();

}  // namespace app
