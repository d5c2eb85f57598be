// The monitor thread: a refresh pass every infoRefreshInt milliseconds until the
// process ends, and one at once when the download finishes (so that step 5 starts
// without waiting out the pace); its stop message ends the loop and the process with
// exit code 0.
#pragma once

#include "repair/RepairState.h"

namespace mendwell {

// Never returns: ends the process with 0 after the stop message.
[[noreturn]] void ProgressMonitor(RepairState& state);

}  // namespace mendwell
