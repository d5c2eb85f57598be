// What a running child process has used so far, read from /proc: for benchmarks and for tests
// that bound a server's memory.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace mendwell::test {

struct ProcessUsage {
  bool valid = false;
  double cpuSeconds = 0;          // user + system
  std::int64_t peakRssBytes = 0;  // the kernel's high-water mark of resident memory
};

// The usage of a process of this machine (one that has not yet been reaped).
ProcessUsage ReadProcessUsage(pid_t pid);

}  // namespace mendwell::test
