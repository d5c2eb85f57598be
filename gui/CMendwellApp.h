// The application object: a QApplication that shows the main window of one repair.
#pragma once

#include <QApplication>
#include <QString>

namespace mendwell::gui {

struct AppOptions {
  // Saves a picture of the expanded window there after screenshotDelayMs and ends
  // with 0 (for the documentation). Empty: a normal run.
  QString screenshotPath;
  int screenshotDelayMs = 5000;
};

class CMendwellApp : public QApplication {
  Q_OBJECT

 public:
  CMendwellApp(int& argc, char** argv);

  // Constructs the main dialog and its window, shows the window and runs the
  // start-up. Never returns: every run ends with an explicit process exit.
  [[noreturn]] void InitInstance(const AppOptions& options);
};

}  // namespace mendwell::gui
