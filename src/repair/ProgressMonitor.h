// The monitor thread: a refresh pass every infoRefreshInt milliseconds until the
// process ends, and one at once when the download finishes (so that step 5 starts
// without waiting out the pace); its stop message ends the loop and the process with
// exit code 0 through the repair's ending (RepairEnding.h).
#pragma once

#include "repair/RepairState.h"

namespace mendwell {

// Ends the process with 0 after the stop message; returns only when another ending owns
// the end of the process.
void ProgressMonitor(RepairState& state);

}  // namespace mendwell
