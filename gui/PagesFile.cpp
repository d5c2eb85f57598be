/*
 * Waits for the repair to succeed, then writes the rows of the four pages to a file once. A timer
 * owned by the window polls the phase, so all of it runs on the window's thread and ends with the
 * window.
 */
#include "PagesFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

namespace mendwell::gui {
namespace {

constexpr int kPollMs = 100;

// A page without rows adds no line; a row of tab 2 with cells a and b becomes "2<TAB>a<TAB>b".
bool WritePages(MainWindow* window, const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  for (int tab = 0; tab < 4; ++tab) {
    const QAbstractItemModel* model = window->Page(tab)->Model();
    for (int row = 0; row < model->rowCount(); ++row) {
      QString line = QString::number(tab);
      for (int column = 0; column < model->columnCount(); ++column)
        line += QLatin1Char('\t') + model->index(row, column).data().toString();
      file.write((line + QLatin1Char('\n')).toUtf8());
    }
  }
  return file.flush();
}

}  // namespace

void ArmPagesFile(MainWindow* window, CMendwellDlg* dialog, const QString& path) {
  auto* poll = new QTimer(window);
  QObject::connect(poll, &QTimer::timeout, window, [=] {
    if (dialog->progress.CurrentPhase() != ui::Phase::Succeeded) return;
    // Stopped before events are processed, or a further timeout could write the file again.
    poll->stop();
    QCoreApplication::processEvents();  // the lists as the last pass left them
    if (!WritePages(window, path)) qWarning("mendwell: cannot write %s", qPrintable(path));
  });
  poll->start(kPollMs);
}

}  // namespace mendwell::gui
