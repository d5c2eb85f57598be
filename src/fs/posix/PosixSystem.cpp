// The POSIX side of System.h.
#include <sched.h>

#include <algorithm>
#include <cstdlib>  // defines __GLIBC__ on the C library that has the heap's calls below
#include <filesystem>
#include <system_error>
#include <thread>

#include "fs/PathText.h"
#include "fs/System.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace mendwell {

// localtime_r fills the caller's own structure, whereas localtime shares one between threads.
std::tm LocalTimeOf(std::time_t seconds) {
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

unsigned UsableCoreCount() {
  // The standard allows 0 here when the count is unknown, which the max at the end turns into 1.
  unsigned cores = std::thread::hardware_concurrency();
#if defined(__linux__)
  cpu_set_t usable;
  // The affinity mask replaces the machine's count: a process bound to 4 of 16 cores gets 4. If
  // the call fails, the first count stands.
  if (::sched_getaffinity(0, sizeof usable, &usable) == 0) cores = CPU_COUNT(&usable);
#endif
  return std::max(cores, 1u);
}

std::string ProgramPath() {
  std::error_code error;
  // The kernel keeps this link to the running program's file; where /proc is not mounted the read
  // fails and the result is empty.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : Utf8Of(program);
}

void LimitHeapArenas([[maybe_unused]] int arenas) {
#if defined(__GLIBC__)
  ::mallopt(M_ARENA_MAX, arenas);
#endif
}

// The 0 asks for no spare room to be kept at the top of the heap, so later allocations may have to
// fetch pages again.
void ReturnFreedHeapPages() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

}  // namespace mendwell
