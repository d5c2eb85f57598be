#include "CMendwellApp.h"

#include <QTimer>

#include "AppIcon.h"
#include "MainWindow.h"
#include "QtFrontend.h"
#include "app/CMendwellDlg.h"

namespace mendwell::gui {

CMendwellApp::CMendwellApp(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("mendwell"));
  setApplicationVersion(QStringLiteral(MENDWELL_VERSION));
  setWindowIcon(AppIcon());
  setQuitOnLastWindowClosed(false);  // only an explicit exit ends the program
}

void CMendwellApp::InitInstance(const AppOptions& options) {
  QtFrontend frontend;
  // Lives until the process ends: the repair threads use it to the last moment.
  auto* dialog = new CMendwellDlg(frontend);
  auto* window = new MainWindow(*dialog);
  frontend.SetMainWindow(window);
  window->show();

  if (!options.screenshotPath.isEmpty()) {
    QTimer::singleShot(options.screenshotDelayMs, window, [window, dialog, &frontend, options] {
      if (QWidget* box = QApplication::activeModalWidget()) {
        // A start-up failure is showing its box: there is no repair window to picture.
        qWarning("mendwell: no screenshot, a message box is open: %s",
                 qPrintable(box->windowTitle()));
        frontend.EndProcess(1);
      }
      if (window->ModelSize().height() < 535) dialog->OnDetails();
      QCoreApplication::processEvents();
      const bool saved = window->grab().save(options.screenshotPath, "PNG");
      frontend.EndProcess(saved ? 0 : 1);
    });
  }

  dialog->OnInitDialog();
  const int code = exec();
  // Nothing quits the event loop; should it end anyway, leave without destroying
  // what the repair threads still use.
  frontend.EndProcess(code);
}

}  // namespace mendwell::gui
