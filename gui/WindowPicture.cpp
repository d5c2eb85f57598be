/*
 * Saves the window as a PNG and ends the process with the outcome as its status. ArmWindowPicture
 * either waits out one delay or polls for the download, and both ways lead to TakePicture, which
 * does not return.
 */
#include "WindowPicture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace mendwell::gui {
namespace {

constexpr int kPollMs = 100;

[[noreturn]] void TakePicture(MainWindow* window, CMendwellDlg* dialog, QtFrontend& frontend,
                              const PictureOptions& options) {
  if (QWidget* box = QApplication::activeModalWidget()) {
    // A start-up failure is showing its box: there is no repair window to picture.
    qWarning("mendwell: no screenshot, a message box is open: %s", qPrintable(box->windowTitle()));
    frontend.EndProcess(1);
  }
  // Details and tab are touched only when they differ from what the picture needs.
  if (dialog->controls.detailsCollapsed.load()) dialog->OnDetails();
  if (options.tab != dialog->controls.currentPage.load()) dialog->OnTabSelChange(options.tab);
  QCoreApplication::processEvents();  // renders the models' latest changes
  const bool saved = window->grab().save(options.path, "PNG");
  if (!saved) qWarning("mendwell: cannot write the screenshot %s", qPrintable(options.path));
  frontend.EndProcess(saved ? 0 : 1);
}

// All three conditions must hold at the same poll. The scale is divided by 100 first: with a scale
// of 1000, 40 percent means a position of at least 400.
bool DownloadHasCome(CMendwellDlg& dialog, int percent) {
  return dialog.progress.CurrentPhase() == ui::Phase::Download &&
         dialog.controls.progressBar.Pos() >= percent * (ui::kProgressScale / 100) &&
         dialog.controls.fileInfoPage.listCtrl.RowCount() > 0;
}

}  // namespace

void ArmWindowPicture(MainWindow* window, CMendwellDlg* dialog, QtFrontend& frontend,
                      const PictureOptions& options) {
  if (options.downloadPercent <= 0) {
    // The options are copied because the timer fires after this function has returned; frontend is
    // held by reference and must still exist then.
    QTimer::singleShot(options.delayMs, window, [window, dialog, &frontend, options] {
      TakePicture(window, dialog, frontend, options);
    });
    return;
  }
  auto* poll = new QTimer(window);
  auto* waited = new QElapsedTimer;  // lives until the process ends
  waited->start();
  QObject::connect(poll, &QTimer::timeout, window, [=, &frontend] {
    // An open message box ends the wait too, as TakePicture then exits with 1. This test precedes
    // the time limit, so a download that gets there at the last poll is still pictured.
    if (QApplication::activeModalWidget() || DownloadHasCome(*dialog, options.downloadPercent))
      TakePicture(window, dialog, frontend, options);
    if (waited->elapsed() >= options.delayMs) {
      qWarning("mendwell: no screenshot, the download did not reach %d%% within %d s",
               options.downloadPercent, options.delayMs / 1000);
      frontend.EndProcess(1);
    }
  });
  poll->start(kPollMs);
}

}  // namespace mendwell::gui
