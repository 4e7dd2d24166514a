#pragma once

#include <QFont>
#include <QRect>

namespace app {

/// The dialogs' font: 9 point "宋体" (SimSun), with WenQuanYi Zen Hei where SimSun is missing.
QFont dialogFont();

/// Converts dialog-template units into pixels for one font, the way dialog templates are laid
/// out: a horizontal unit is a quarter of the font's average character width, a vertical unit
/// an eighth of its height, each product rounded to the nearest pixel.
class DialogUnits {
  public:
    explicit DialogUnits(const QFont& font);

    /// The average width of the 52 Latin letters, rounded, as the template base unit.
    int baseWidth() const { return baseWidth_; }
    int baseHeight() const { return baseHeight_; }

    int toPixelsX(int units) const;
    int toPixelsY(int units) const;
    /// A template rectangle (left, top, width, height) in pixels.
    QRect toPixels(int x, int y, int width, int height) const;

  private:
    int baseWidth_;
    int baseHeight_;
};

}  // namespace app
