#include "DialogUnits.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <algorithm>
#include <cmath>

namespace mendwell::gui {
namespace {

// a * b * scale / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, double scale, int c) {
  return static_cast<int>(std::lround(static_cast<double>(a) * b * scale / c));
}

constexpr int kFontPixels = 11;

}  // namespace

int ScaledPixels(int pixels, double scale) { return static_cast<int>(std::lround(pixels * scale)); }

QFont DialogFont(double scale) {
  QFont font = QApplication::font();
  // 8 points at 96 dots per inch: the window's own sizes are fixed in pixels, so the
  // font is fixed in pixels too and the layout does not depend on the screen's DPI.
  // Shrunk, it rounds down: a text never outgrows the control that holds it.
  font.setPixelSize(std::max(1, static_cast<int>(std::floor(kFontPixels * scale))));
  // Every text of the window is Chinese. Like the template font on a Chinese system,
  // take a family that has the Chinese glyphs itself when the default one lacks them.
  const auto chinese = QFontDatabase::SimplifiedChinese;
  if (!QFontDatabase::writingSystems(QFontInfo(font).family()).contains(chinese)) {
    for (const QString& family : QFontDatabase::families(chinese)) {
      if (QFontDatabase::isFixedPitch(family)) continue;
      font.setFamily(family);
      break;
    }
  }
  return font;
}

DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  baseX = (letters / 26 + 1) / 2;
  baseY = metrics.height();
}

DialogUnits DialogUnits::Scaled(double factor) const {
  DialogUnits scaled = *this;
  scaled.scale = scale * factor;
  return scaled;
}

int DialogUnits::X(int units) const { return MulDiv(units, baseX, scale, 4); }

int DialogUnits::Y(int units) const { return MulDiv(units, baseY, scale, 8); }

QRect DialogUnits::Rect(int x, int y, int width, int height) const {
  return QRect(X(x), Y(y), X(width), Y(height));
}

QRect DialogUnits::Rect(const QRect& units) const {
  return Rect(units.x(), units.y(), units.width(), units.height());
}

}  // namespace mendwell::gui
