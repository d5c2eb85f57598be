/*
 * Sleeps at the caller's place for a time taken from the environment.
 */
#include "repair/process/TestPause.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace mendwell {

namespace {

constexpr long kLongestPauseMs = 10000;

// An unset, non-numeric, zero or negative value gives no pause; 20000 gives 10000.
std::chrono::milliseconds PauseFromEnvironment() {
  const char* text = std::getenv("MENDWELL_TEST_PAUSE_MS");
  const long ms = text ? std::strtol(text, nullptr, 10) : 0;
  return std::chrono::milliseconds(ms > 0 ? std::min(ms, kLongestPauseMs) : 0);
}

}  // namespace

void TestPause() {
  // Read once, at the first call.
  static const std::chrono::milliseconds pause = PauseFromEnvironment();
  if (pause.count() > 0) std::this_thread::sleep_for(pause);
}

}  // namespace mendwell
