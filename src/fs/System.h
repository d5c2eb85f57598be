// What the repair asks of the system beside files: the local time, the cores it may run
// on, and where its own program lies.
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

}  // namespace mendwell
