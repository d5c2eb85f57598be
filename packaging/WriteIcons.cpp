// Writes the window's own icon (AppIcon) as PNG files in the freedesktop icon theme layout,
// <folder>/<size>x<size>/apps/mendwell.png, for the package: menus and file managers show the
// same icon as the window.
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QPixmap>
#include <cstdio>

#include "AppIcon.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  const QIcon icon = mendwell::gui::AppIcon();
  for (const QSize& size : icon.availableSizes()) {
    const QString folder =
        QString("%1/%2x%3/apps").arg(argv[1]).arg(size.width()).arg(size.height());
    if (!QDir().mkpath(folder) || !icon.pixmap(size).save(folder + "/mendwell.png", "PNG")) {
      std::fprintf(stderr, "cannot write %s/mendwell.png\n", qPrintable(folder));
      return 1;
    }
  }
  return 0;
}
