#include "CMendwellApp.h"

#include "AppIcon.h"
#include "MainWindow.h"
#include "PagesFile.h"
#include "QtFrontend.h"
#include "WindowPicture.h"
#include "app/CMendwellDlg.h"

namespace mendwell::gui {

CMendwellApp::CMendwellApp(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("mendwell"));
  setApplicationVersion(QString::fromUtf8(ProgramVersion()));
  setWindowIcon(AppIcon());
  setQuitOnLastWindowClosed(false);  // only an explicit exit ends the program
}

void CMendwellApp::InitInstance(const AppOptions& options) {
  QtFrontend frontend;
  if (options.askForInstallation) {
    const std::optional<std::string> folder = frontend.AskInstallationFolder();
    if (!folder) frontend.EndProcess(-1);  // nothing was read or written
    UseInstallation(*folder);
  }
  // Lives until the process ends: the repair threads use it to the last moment.
  auto* dialog = new CMendwellDlg(frontend);
  if (options.environmentHook) dialog->ApplyEnvironmentHook();
  auto* window = new MainWindow(*dialog);
  frontend.SetMainWindow(window);
  window->show();

  if (!options.picture.path.isEmpty()) ArmWindowPicture(window, dialog, frontend, options.picture);
  if (!options.pagesFile.isEmpty()) ArmPagesFile(window, dialog, options.pagesFile);

  // Beside the event loop: the window paints and answers from its first moment.
  dialog->BeginStartUp();
  const int code = exec();
  // Nothing quits the event loop; should it end anyway, leave without destroying
  // what the repair threads still use.
  frontend.EndProcess(code);
}

}  // namespace mendwell::gui
