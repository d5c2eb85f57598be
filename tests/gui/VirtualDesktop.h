// A real X server with a window manager for the window tests where the manager matters:
// Xvfb on a display it picks itself, of the size asked for, with openbox managing it.
// Both are ended and reaped with the object.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "support/TempDir.h"

extern char** environ;

namespace mendwell::test {

// A child process, ended and reaped with the object; its standard output to a file.
class Child {
 public:
  explicit Child(std::vector<std::string> argv, const std::string& outputFile = "/dev/null") {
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
  // True once the process has ended (it is reaped then).
  bool Ended() {
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == pid) pid = -1;
    return pid <= 0;
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

 private:
  pid_t pid = -1;
};

class VirtualDesktop {
 public:
  // screen: Xvfb's screen, "WIDTHxHEIGHTxDEPTH".
  explicit VirtualDesktop(const std::string& screen = "1024x768x24") {
    const std::string numberFile = temp.Join("display");
    server = std::make_unique<Child>(std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen",
                                                              "0", screen, "-nolisten", "tcp"},
                                     numberFile);
    for (int i = 0; i < 400 && display.empty(); ++i) {
      const std::string number = ReadFile(numberFile);
      if (!number.empty() && number.back() == '\n')
        display = ":" + number.substr(0, number.size() - 1);
      if (display.empty()) usleep(50000);
    }
    if (display.empty()) {
      problem = "Xvfb gave no display";
      return;
    }
    setenv("DISPLAY", display.c_str(), 1);
    // The manager is up once the root window names it; one that ends before is started
    // again (a few times).
    int starts = 0;
    for (int i = 0; i < 400 && !managed; ++i) {
      if ((!manager || manager->Ended()) && starts < 5) {
        manager = std::make_unique<Child>(std::vector<std::string>{"openbox"});
        ++starts;
      }
      managed = RunShellCommand("xprop -root _NET_SUPPORTING_WM_CHECK").output.find("window id") !=
                std::string::npos;
      if (!managed) usleep(50000);
    }
    if (!managed)
      problem =
          "openbox did not come up on " + display + " (" + std::to_string(starts) + " starts)";
  }
  bool Ready() const { return managed; }
  // Why the desktop is not ready.
  const std::string& Problem() const { return problem; }
  const std::string& Display() const { return display; }

 private:
  TempDir temp;
  std::unique_ptr<Child> server;
  std::unique_ptr<Child> manager;
  std::string display;
  bool managed = false;
  std::string problem;
};

// Runs a test's window part in a fresh copy of the test binary on a virtual desktop:
// the parent starts the desktop and points the child at it through variable; the
// child, which runs the test body again, finds the variable set and starts none.
class DesktopForChild {
 public:
  DesktopForChild(const char* variable, const std::string& screen) : variable(variable) {
    if (std::getenv(variable)) return;  // the child
    desktop = std::make_unique<VirtualDesktop>(screen);
    if (!desktop->Ready()) return;
    setenv(variable, desktop->Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  }
  ~DesktopForChild() {
    if (!desktop) return;
    unsetenv(variable);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  DesktopForChild(const DesktopForChild&) = delete;
  DesktopForChild& operator=(const DesktopForChild&) = delete;

  // In the parent: the desktop runs. In the child: always.
  bool Ready() const { return !desktop || desktop->Ready(); }
  std::string Problem() const { return desktop ? desktop->Problem() : std::string(); }

 private:
  const char* variable;
  std::unique_ptr<VirtualDesktop> desktop;
};

}  // namespace mendwell::test
