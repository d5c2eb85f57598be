// SIGINT and SIGTERM as events to wait for: blocked in every thread started afterwards and taken
// synchronously, so no work happens inside a signal handler.
#pragma once

#include <signal.h>

#include <chrono>

namespace mendwell::publish {

class ShutdownSignals {
 public:
  // Blocks the signals in the calling thread; create it before any other thread starts.
  ShutdownSignals();
  // True when SIGINT or SIGTERM arrived within the timeout.
  bool Wait(std::chrono::milliseconds timeout);

 private:
  sigset_t set_;
};

}  // namespace mendwell::publish
