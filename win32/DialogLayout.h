// The layout measure of the window: dialog units of the dialog font at the monitor's DPI,
// and how the window fits the work area of its monitor. The window's sizes in pixels are
// those of 96 DPI; at another DPI they grow with it. When the window does not fit, the
// whole layout shrinks to the available width; then, for the height, the pages give up
// height first (their lists scroll), and only when they are down to their least height does
// the whole layout shrink further.
#pragma once

#include "Win32Api.h"

namespace mendwell::win32 {

struct UnitRect {
  int x, y, width, height;
};

class DialogUnits {
 public:
  DialogUnits() = default;
  DialogUnits(int baseX, int baseY, double scale = 1) : baseX(baseX), baseY(baseY), scale(scale) {}
  // The units of a font the way the dialog manager takes them: a quarter of the average
  // width of the 52 Latin letters, an eighth of the character height.
  static DialogUnits OfFont(HFONT font);
  DialogUnits Scaled(double factor) const { return {baseX, baseY, scale * factor}; }

  int BaseX() const { return baseX; }
  int BaseY() const { return baseY; }
  double Scale() const { return scale; }
  int X(int units) const;
  int Y(int units) const;
  RECT Rect(const UnitRect& place) const;

 private:
  int baseX = 6, baseY = 13;
  double scale = 1;
};

// The templates' font, "MS Shell Dlg" at 8 points, for a DPI; scale < 1 for a window
// shrunk to fit its monitor (rounded down: a text never outgrows its control).
HFONT CreateDialogFont(int dpi, double scale);
// The DPI of the monitor the window is on (the system's before the window exists).
int DpiOf(HWND window);
// The frame a window of these styles has around its client area at a DPI.
SIZE FrameSize(DWORD style, DWORD exStyle, int dpi);
// The work area of the monitor the window is on, or nearest to.
RECT WorkAreaOf(HWND window);
// A length in pixels of 96 DPI at this DPI and scale.
int Pixels(int pixels96, int dpi, double scale = 1);

struct WindowFit {
  double scale = 1;  // of the whole layout: dialog units, font and margins
  int pagesCut = 0;  // pixels of the scaled layout taken off the pages' height
  SIZE client{0, 0};
};

// wanted: the client size the model asks for; available: the client size the monitor
// leaves (its work area less the frame); pagesSlack: the height the pages can give up at
// scale 1 (0 while they are not shown). An empty available size: the wanted size stays.
WindowFit FitWindow(SIZE wanted, SIZE available, int pagesSlack);

}  // namespace mendwell::win32
