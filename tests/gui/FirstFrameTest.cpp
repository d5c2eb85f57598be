// The window's first frame on a real X server with a window manager (Xvfb and openbox,
// started here): every frame the window paints has the collapsed size, frame included,
// from the first one on. The window runs in a fresh copy of this binary on that display.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "MainWindow.h"
#include "ProgramRun.h"
#include "ScriptedFrontend.h"
#include "app/CMendwellDlg.h"
#include "support/TempDir.h"

extern char** environ;

namespace mendwell::test {
namespace {

constexpr const char* kDisplayVariable = "MENDWELL_GUI_FIRST_FRAME_DISPLAY";

// A child process, ended and reaped with the object; its standard output to a file.
class Child {
 public:
  Child(std::vector<std::string> argv, const std::string& outputFile = "/dev/null") {
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }

 private:
  pid_t pid = -1;
};

// Xvfb on a display it picks itself, with openbox managing it.
class VirtualDesktop {
 public:
  VirtualDesktop() {
    const std::string numberFile = temp.Join("display");
    server =
        std::make_unique<Child>(std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0",
                                                         "1024x768x24", "-nolisten", "tcp"},
                                numberFile);
    for (int i = 0; i < 400 && display.empty(); ++i) {
      const std::string number = ReadFile(numberFile);
      if (!number.empty() && number.back() == '\n')
        display = ":" + number.substr(0, number.size() - 1);
      if (display.empty()) usleep(50000);
    }
    if (display.empty()) return;
    setenv("DISPLAY", display.c_str(), 1);
    manager = std::make_unique<Child>(std::vector<std::string>{"openbox"});
    // The manager is up once the root window names it.
    for (int i = 0; i < 400 && !managed; ++i) {
      managed = RunShellCommand("xprop -root _NET_SUPPORTING_WM_CHECK").output.find("window id") !=
                std::string::npos;
      if (!managed) usleep(50000);
    }
  }
  bool Ready() const { return managed; }
  const std::string& Display() const { return display; }

 private:
  TempDir temp;
  std::unique_ptr<Child> server;
  std::unique_ptr<Child> manager;
  std::string display;
  bool managed = false;
};

class PaintedSizes : public QObject {
 public:
  explicit PaintedSizes(QWidget* widget) : widget(widget) { widget->installEventFilter(this); }
  std::vector<QSize> outer;  // the frame geometry at each paint

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) outer.push_back(widget->frameGeometry().size());
    return false;
  }

 private:
  QWidget* widget;
};

// The child: shows the window as the program does and reports every painted size.
[[noreturn]] void ShowAndReport() {
  ScriptedFrontend frontend;
  auto* dialog = new CMendwellDlg(frontend);
  dialog->SetupInfoTabs();
  auto* window = new gui::MainWindow(*dialog);
  PaintedSizes painted(window);
  window->show();
  if (!QTest::qWaitForWindowExposed(window, 30000)) std::_Exit(3);
  QTest::qWait(1500);  // the manager's later adjustments, if any, get painted too
  bool allCollapsed = !painted.outer.empty();
  for (const QSize& size : painted.outer) {
    std::fprintf(stderr, "painted at %dx%d\n", size.width(), size.height());
    allCollapsed = allCollapsed && size == QSize(kWindowWidth, kCollapsedHeight);
  }
  const QSize frame = window->frameGeometry().size() - window->size();
  std::fprintf(stderr, "frame %dx%d\n", frame.width(), frame.height());
  if (frame.isNull()) std::_Exit(4);  // no window manager frame: nothing was shown
  if (allCollapsed) std::fprintf(stderr, "every frame collapsed\n");
  std::fflush(stderr);
  std::_Exit(allCollapsed ? 0 : 1);
}

TEST(FirstFrameTest, WindowShowsItselfAtItsCollapsedSize) {
  std::unique_ptr<VirtualDesktop> desktop;
  if (!std::getenv(kDisplayVariable)) {
    desktop = std::make_unique<VirtualDesktop>();
    ASSERT_TRUE(desktop->Ready()) << "Xvfb and openbox are needed (scripts/install-deps)";
    setenv(kDisplayVariable, desktop->Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  }
  EXPECT_EXIT(ShowAndReport(), testing::ExitedWithCode(0), "every frame collapsed");
  unsetenv(kDisplayVariable);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

}  // namespace
}  // namespace mendwell::test
