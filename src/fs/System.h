// What the repair asks of the system beside files: the local time, the cores it may run
// on, where its own program lies, and how the C library's heap keeps freed memory.
#pragma once

#include <ctime>
#include <string>

namespace mendwell {

// The calendar time of seconds in the local time zone.
std::tm LocalTimeOf(std::time_t seconds);
// The cores this process may run on (a CPU set or affinity may give it fewer than the
// machine has); at least 1.
unsigned UsableCoreCount();
// The full path of the running program; empty when the system does not say.
std::string ProgramPath();

// The heap's threads allocate from at most arenas arenas (glibc's mallopt M_ARENA_MAX; a
// C library without the setting ignores it). Before any thread starts.
void LimitHeapArenas(int arenas);
// Hands the pages of freed heap memory back to the system (glibc's malloc_trim; nothing
// where the C library has no such call).
void ReturnFreedHeapPages();

}  // namespace mendwell
