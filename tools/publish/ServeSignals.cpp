/*
 * Blocks SIGINT and SIGTERM, then collects them with sigtimedwait, which needs them blocked.
 */
#include "ServeSignals.h"

#include <cerrno>

namespace mendwell::publish {

ShutdownSignals::ShutdownSignals() {
  sigemptyset(&set_);
  sigaddset(&set_, SIGINT);
  sigaddset(&set_, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set_, nullptr);
}

bool ShutdownSignals::Wait(std::chrono::milliseconds timeout) {
  const auto ms = timeout.count();
  // 1500 ms becomes 1 s and 500000000 ns; 0 ms only polls.
  timespec wait{static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000)};
  return sigtimedwait(&set_, nullptr, &wait) > 0;
}

}  // namespace mendwell::publish
