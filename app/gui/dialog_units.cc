/*
 * Supplies the dialogs' font and scales template units by base sizes measured from a font.
 */
#include "app/gui/dialog_units.h"

#include <QFontMetrics>
#include <QStringList>

namespace app {
namespace {

// a × b / c rounded to the nearest integer, as templates scale their units.
int scaleRounded(int a, int b, int c) {
    // Half the divisor is added away from zero: 7 units at base width 6 give (42 + 2) / 4 = 11,
    // and -7 give -11.
    const long long product = static_cast<long long>(a) * b;
    return static_cast<int>((product + (product >= 0 ? c / 2 : -c / 2)) / c);
}

}  // namespace

QFont dialogFont() {
    QFont font;
    font.setFamilies(QStringList{QStringLiteral("SimSun"), QStringLiteral("宋体"),
                                 QStringLiteral("WenQuanYi Zen Hei")});
    font.setPointSize(9);
    return font;
}

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // `letters / 26` is twice the average width, so adding 1 before halving rounds it: 338 pixels
    // give 13, then 7.
    baseWidth_ = (letters / 26 + 1) / 2;
    baseHeight_ = metrics.height();
}

int DialogUnits::toPixelsX(int units) const { return scaleRounded(units, baseWidth_, 4); }

int DialogUnits::toPixelsY(int units) const { return scaleRounded(units, baseHeight_, 8); }

// Sizes are rounded apart from positions, so adjoining rectangles can differ by a pixel.
QRect DialogUnits::toPixels(int x, int y, int width, int height) const {
    return QRect(toPixelsX(x), toPixelsY(y), toPixelsX(width), toPixelsY(height));
}

}  // namespace app
