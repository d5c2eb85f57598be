// Dialog units: the layout measure of the window's templates. A horizontal unit is a
// quarter of the dialog font's average character width, a vertical unit an eighth of
// its character height.
//
// The templates ask for "MS Shell Dlg" at 8 points, which does not exist here. The
// window uses the default UI font family at 11 pixels (8 points at 96 DPI, as the
// window sizes are pixels for 96 DPI), or, when that family has no Chinese glyphs, the
// first proportional family that has them (on Chinese Windows the template font maps
// to a Chinese font too). The base units come from that font's metrics the way the
// Windows dialog manager takes them: the average width of the 52 Latin letters,
// rounded, and the line height. With WenQuanYi Micro Hei they are 6 x 13, the classic
// units of the 8 point dialog font.
#pragma once

#include <QFont>
#include <QRect>

namespace mendwell::gui {

// A length the layout fixes in pixels, multiplied by scale and rounded.
int ScaledPixels(int pixels, double scale);

// The font of every control of the window and its pages; scale < 1 for a window that
// shrinks to fit its screen (never below one pixel).
QFont DialogFont(double scale = 1);

class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);
  DialogUnits(int baseX, int baseY) : baseX(baseX), baseY(baseY) {}

  // The same units with every length multiplied by factor: the layout of a window that
  // shrinks to fit its screen.
  DialogUnits Scaled(double factor) const;

  int BaseX() const { return baseX; }
  int BaseY() const { return baseY; }
  double Scale() const { return scale; }
  // Dialog units to pixels, rounded to the nearest pixel.
  int X(int units) const;
  int Y(int units) const;
  QRect Rect(int x, int y, int width, int height) const;
  QRect Rect(const QRect& units) const;

 private:
  int baseX;
  int baseY;
  double scale = 1;
};

}  // namespace mendwell::gui
