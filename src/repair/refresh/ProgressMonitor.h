// The monitor thread: a refresh pass every infoRefreshInt milliseconds until the
// process ends, and one at once when the download finishes (so that step 5 starts
// without waiting out the pace). After each pass it decides, on the typed states of the
// torrent and the life cycle, what the pass's figures mean for the repair: step 5, the
// success, the end of a repair whose file cannot be written or whose sources send damaged
// data. Its stop message ends the loop and the process with exit code 0 through the
// repair's ending (RepairEnding.h).
#pragma once

#include "engine/EngineSnapshot.h"
#include "repair/RepairState.h"
#include "repair/refresh/RefreshPass.h"

namespace mendwell {

// Returns only when another ending owns the end of the process; otherwise ends it with 0
// after the stop message (or as an ending of a pass decides).
void ProgressMonitor(RepairState& state);

// One pass of the monitor: paints the figures (ApplyPass), then decides (below). May end
// the process.
void RunMonitorPass(RepairState& state, const PassFigures& figures);
// What the figures of a pass mean for the repair once the download was handed over: a file
// the download cannot write ends it, so do sources that keep sending damaged data; the
// download's end (the torrent seeding) starts step 5, and a successful step 5 is the
// repair's success. May end the process.
void DecideAfterPass(RepairState& state, const PassFigures& figures);
// Step 5: pause, integrate, then resume on success, or show the code and end the repair
// with the restore (the failed integration began its ending).
void RunIntegrationStep(RepairState& state);
// A file the download could not write: the reason on the log page and in a message,
// then the restore, as a cancel with 是 would, and the end with -1. While seeding after the
// success it is a line on the log page only.
void EndOnFileError(RepairState& state, const TorrentFileError& error);

}  // namespace mendwell
