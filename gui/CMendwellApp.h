// The application object: a QApplication that shows the main window of one repair.
#pragma once

#include <QApplication>
#include <QString>
#include <optional>

#include "WindowPicture.h"
#include "app/Program.h"

namespace mendwell::gui {

struct AppOptions {
  // A picture of the expanded window for the documentation; an empty path: a normal run.
  PictureOptions picture;
  // Where to write the pages' rows once the repair has succeeded (tests); empty: nowhere.
  QString pagesFile;
  // The engine on loopback when the environment asks for it (tests and demos).
  bool environmentHook = true;
  // No installation was named and none lies beside the program (an installed one): the
  // folder chooser asks for it first; cancelled, the program ends with -1.
  bool askForInstallation = false;
};

class CMendwellApp : public QApplication {
  Q_OBJECT

 public:
  CMendwellApp(int& argc, char** argv);

  // Constructs the main dialog and its window, shows the window and runs the
  // start-up beside the event loop. Never returns: every run ends with an explicit
  // process exit.
  [[noreturn]] void InitInstance(const AppOptions& options);
};

}  // namespace mendwell::gui
