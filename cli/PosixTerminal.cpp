// The POSIX side of Terminal.h.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>

#include "cli/Terminal.h"

namespace mendwell::cli {

namespace {

// Self-pipe: signal handlers and the repair threads wake the main loop through it.
int wakePipe[2] = {-1, -1};
std::atomic<bool> interrupted{false};

void OnSignal(int) {
  interrupted.store(true);
  const char byte = 'i';
  [[maybe_unused]] auto written = write(wakePipe[1], &byte, 1);
}

}  // namespace

bool CatchCancelSignals() {
  if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);  // a closed terminal cancels like SIGTERM
  signal(SIGPIPE, SIG_IGN);             // a closed output must not kill the repair halfway
  return true;
}

bool CancelSignalled() { return interrupted.load(); }

bool TakeCancelSignal() { return interrupted.exchange(false); }

void WakeMainLoop() {
  const char byte = 'w';
  [[maybe_unused]] auto written = write(wakePipe[1], &byte, 1);
}

void WaitForWake(int timeoutMs) {
  pollfd fd{wakePipe[0], POLLIN, 0};
  if (poll(&fd, 1, timeoutMs) > 0) {
    char buffer[64];
    while (read(wakePipe[0], buffer, sizeof buffer) > 0) {
    }
  }
}

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

int TerminalColumns(std::FILE* stream) {
  winsize size{};
  if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 0;
}

}  // namespace mendwell::cli
