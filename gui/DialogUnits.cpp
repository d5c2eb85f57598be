#include "DialogUnits.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <cmath>

namespace mendwell::gui {
namespace {

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c) {
  return static_cast<int>(std::lround(static_cast<double>(a) * b / c));
}

}  // namespace

QFont DialogFont() {
  QFont font = QApplication::font();
  // 8 points at 96 dots per inch: the window's own sizes are fixed in pixels, so the
  // font is fixed in pixels too and the layout does not depend on the screen's DPI.
  font.setPixelSize(11);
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

int DialogUnits::X(int units) const { return MulDiv(units, baseX, 4); }

int DialogUnits::Y(int units) const { return MulDiv(units, baseY, 8); }

QRect DialogUnits::Rect(int x, int y, int width, int height) const {
  return QRect(X(x), Y(y), X(width), Y(height));
}

}  // namespace mendwell::gui
