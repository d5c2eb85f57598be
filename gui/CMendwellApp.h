// The application object: a QApplication that shows the main window of one repair.
#pragma once

#include <QApplication>
#include <QString>

#include "WindowPicture.h"

namespace mendwell::gui {

struct AppOptions {
  // A picture of the expanded window for the documentation; an empty path: a normal run.
  PictureOptions picture;
  // Above 0: the engine listens on 127.0.0.1 ports N..N+10 instead of all interfaces
  // (tests and demos on loopback).
  int loopbackListenPort = 0;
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
