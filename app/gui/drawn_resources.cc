#include "app/gui/drawn_resources.h"

#include <QBitmap>
#include <QPainter>
#include <QPolygon>

namespace app {
namespace {

// Bitmap 148 is a 16-colour picture; these are the VGA colours it is drawn with.
const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kGrey(128, 128, 128);
const QColor kSilver(192, 192, 192);
const QColor kNavy(0, 0, 128);
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 128, 0);
const QColor kLime(0, 255, 0);
const QColor kRed(255, 0, 0);
const QColor kYellow(255, 255, 0);
const QColor kMagenta(255, 0, 255);

constexpr int kImageWidth = 14;
constexpr int kImageHeight = 16;
constexpr int kImageCount = 4;

QPixmap drawIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal unit = size / 32.0;
    painter.scale(unit, unit);
    // Meter body with a display window and two connection stubs at the bottom.
    painter.setPen(QPen(kNavy, 1.5));
    painter.setBrush(QColor(40, 90, 200));
    painter.drawRoundedRect(QRectF(3, 2, 26, 24), 4, 4);
    painter.setBrush(QColor(170, 230, 170));
    painter.setPen(QPen(kBlack, 1));
    painter.drawRect(QRectF(7, 6, 18, 8));
    painter.setPen(QPen(kGreen.darker(150), 1.5));
    for (int digit = 0; digit < 4; ++digit) {
        const qreal x = 9 + digit * 4;
        painter.drawLine(QPointF(x, 8), QPointF(x, 12));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(kRed);
    painter.drawEllipse(QRectF(8, 17, 5, 5));
    painter.setBrush(kYellow);
    painter.drawEllipse(QRectF(19, 17, 5, 5));
    painter.setBrush(kGrey);
    painter.drawRect(QRectF(8, 26, 4, 4));
    painter.drawRect(QRectF(20, 26, 4, 4));
    return pixmap;
}

// The four pictures of the strip, each in its own 14×16 cell; no antialiasing, so that only
// palette colours appear and magenta stays exact where nothing is drawn.
void drawMeterImage(QPainter& painter) {  // 0: a meter
    painter.setPen(kBlack);
    painter.setBrush(kSilver);
    painter.drawRect(1, 2, 11, 11);
    painter.setBrush(kLime);
    painter.drawRect(3, 4, 7, 3);
}

void drawGoodImage(QPainter& painter) {  // 1: a reading that arrived
    painter.setPen(QPen(kGreen, 2));
    painter.drawPolyline(QPolygon({QPoint(2, 8), QPoint(5, 12), QPoint(12, 3)}));
}

void drawBadImage(QPainter& painter) {  // 2: a reading that failed
    painter.setPen(QPen(kRed, 2));
    painter.drawLine(3, 3, 11, 12);
    painter.drawLine(11, 3, 3, 12);
}

void drawPointImage(QPainter& painter) {  // 3: one data point, a dial with its needle
    painter.setPen(kNavy);
    painter.setBrush(kWhite);
    painter.drawEllipse(1, 2, 11, 11);
    painter.setPen(kBlue);
    painter.drawLine(7, 8, 10, 4);
    painter.setPen(kRed);
    painter.drawPoint(7, 8);
}

}  // namespace

QIcon applicationIcon() {
    QIcon icon;
    icon.addPixmap(drawIcon(32));
    icon.addPixmap(drawIcon(16));
    return icon;
}

QCursor linkCursor() {
    // A hand with the index finger raised; the outline is black, the inside white.
    const QPolygon hand({{9, 3},   {10, 1},  {12, 1},  {13, 3},  {13, 11}, {15, 10},
                         {17, 11}, {17, 12}, {19, 11}, {21, 12}, {21, 13}, {23, 13},
                         {25, 15}, {25, 22}, {23, 27}, {21, 29}, {11, 29}, {9, 26},
                         {4, 19},  {4, 17},  {6, 16},  {9, 18}});
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(kBlack);
    painter.setBrush(kWhite);
    painter.drawPolygon(hand);
    painter.drawLine(17, 12, 17, 17);
    painter.drawLine(21, 13, 21, 18);
    painter.end();
    return QCursor(pixmap, 11, 1);
}

QImage resultListBitmap() {
    QImage strip(kImageWidth * kImageCount, kImageHeight, QImage::Format_RGB32);
    strip.fill(kMagenta);
    QPainter painter(&strip);
    void (*const drawers[kImageCount])(QPainter&) = {drawMeterImage, drawGoodImage, drawBadImage,
                                                     drawPointImage};
    for (int index = 0; index < kImageCount; ++index) {
        painter.save();
        painter.setClipRect(index * kImageWidth, 0, kImageWidth, kImageHeight);
        painter.translate(index * kImageWidth, 0);
        drawers[index](painter);
        painter.restore();
    }
    return strip;
}

std::vector<QPixmap> resultListImages() {
    const QImage strip = resultListBitmap();
    std::vector<QPixmap> images;
    for (int index = 0; index < kImageCount; ++index) {
        QPixmap image =
            QPixmap::fromImage(strip.copy(index * kImageWidth, 0, kImageWidth, kImageHeight));
        image.setMask(image.createMaskFromColor(kMagenta, Qt::MaskInColor));
        images.push_back(image);
    }
    return images;
}

}  // namespace app
