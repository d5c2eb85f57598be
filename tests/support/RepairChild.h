// A whole repair in a forked child process, started when the test says go: the repair
// ends its process, so each one runs in a child of its own.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "support/Wait.h"

namespace mendwell::test {

// A child forked at construction. It waits for the go file, runs its body (which
// ends the process) and exits with 70 if the body ever returns, 71 if go never came.
class RepairChild {
 public:
  RepairChild(const std::filesystem::path& go, const std::function<void()>& body) {
    pid = ::fork();
    if (pid != 0) return;
    using namespace std::chrono_literals;
    if (!WaitUntil([&] { return std::filesystem::exists(go); }, 60s, 10ms)) std::_Exit(71);
    body();
    std::_Exit(70);
  }
  ~RepairChild() {
    if (pid > 0 && !reaped) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  RepairChild(const RepairChild&) = delete;
  RepairChild& operator=(const RepairChild&) = delete;

  // The child's exit status, or -1 when it did not end in time or not normally.
  int Wait(std::chrono::seconds timeout) {
    using namespace std::chrono_literals;
    int status = 0;
    const bool ended =
        WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, timeout, 20ms);
    if (!ended) return -1;
    reaped = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid = -1;
  bool reaped = false;
};

}  // namespace mendwell::test
