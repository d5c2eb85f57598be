/*
 * Ends the process with a printed reason and status 255 when no window can be opened.
 * LeaveWithoutDisplay looks at the environment first, then installs OnStartMessage, which hands
 * non-fatal messages to the handler kept in qtHandler and turns a fatal one into the exit.
 * DisplayFound puts the kept handler back, so it has to come after LeaveWithoutDisplay.
 */
#include "NoDisplay.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

namespace mendwell::gui {

namespace {

const char* programName = "mendwell";
QtMessageHandler qtHandler = nullptr;

const char* Hint() { return "run it on a desktop, or repair in a terminal with mendwell-cli"; }

void OnStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtFatalMsg) {
    if (qtHandler) qtHandler(type, context, text);
    return;
  }
  std::fprintf(stderr, "%s: cannot open the window: %s\n%s: %s\n", programName,
               text.toLocal8Bit().constData(), programName, Hint());
  std::fflush(nullptr);
  // Returning from a fatal message would let Qt abort, so the process ends here.
  std::_Exit(255);
}

// A variable set to nothing counts as not set.
bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

void LeaveWithoutDisplay(const char* program) {
  programName = program;
  // A platform named by the environment (offscreen, vnc, ...) needs no display of its own.
  if (!IsSet("QT_QPA_PLATFORM") && !IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY")) {
    std::fprintf(stderr, "%s: no display to open the window on (DISPLAY is not set)\n%s: %s\n",
                 programName, programName, Hint());
    std::fflush(nullptr);
    std::_Exit(255);
  }
  qtHandler = qInstallMessageHandler(OnStartMessage);
}

void DisplayFound() { qInstallMessageHandler(qtHandler); }

}  // namespace mendwell::gui
