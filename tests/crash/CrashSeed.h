// The seed and the time budget of the kill tests. MENDWELL_CRASH_SEED replays a run,
// MENDWELL_CRASH_SECONDS bounds its length.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>

namespace mendwell::test {

inline uint64_t CrashSeed() {
  if (const char* text = std::getenv("MENDWELL_CRASH_SEED"))
    return std::strtoull(text, nullptr, 10);
  return (static_cast<uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}();
}

inline std::chrono::seconds CrashBudget(int fallbackSeconds) {
  const char* text = std::getenv("MENDWELL_CRASH_SECONDS");
  return std::chrono::seconds(text ? std::atoi(text) : fallbackSeconds);
}

// Prints the seed so that a failure can be replayed.
inline void AnnounceSeed(uint64_t seed) {
  std::cout << "crash test seed: " << seed << " (replay with MENDWELL_CRASH_SEED=" << seed << ")"
            << std::endl;
}

}  // namespace mendwell::test
