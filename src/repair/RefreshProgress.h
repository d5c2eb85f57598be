// One refresh pass of the main window: it gathers the engine's figures, applies the rules
// of RefreshRules.h and TransferModel.h to the window's controls and the typed view, and
// takes the repair on at the moments a pass sees (step 5 when the download has ended, the
// end of a repair whose file cannot be written or whose sources send damaged data).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/EngineSnapshot.h"
#include "engine/FileEntry.h"
#include "engine/SourceFault.h"
#include "engine/StateNames.h"
#include "repair/RefreshRules.h"
#include "repair/RepairState.h"
#include "repair/RepairTexts.h"

namespace mendwell {

// Everything one pass reads from the engine, taken from one snapshot.
struct PassFigures {
  EngineSnapshot snapshot;  // the transfer's and the download page's figures
  KeyedRows torrentRows;
  AlertLog logRows;
  FilePageFigures files;
  TorrentState state = TorrentState::Finished;
  float progress = 0;
  std::optional<TorrentFileError> fileError;  // a file the download could not write
  std::vector<SourceFault> faults;            // sources that sent damaged data since the last pass
  std::vector<SourceEvent> sourceEvents;      // sources that connected or went since then
};

// Asks the engine for the figures of one pass.
PassFigures GatherPassFigures(RepairState& state);
// Writes one pass's figures into the window; the first "seeding" after the hand-over
// runs step 5. May end the process.
void ApplyPass(RepairState& state, const PassFigures& figures);
// Step 5: pause, integrate, then resume on success or restore and end with -1.
void RunIntegrationStep(RepairState& state);
// Follows the sources of the download: waiting for one shows in the caption and once on
// the log page; while none is connected the trackers are asked again now and then.
void WatchSources(RepairState& state, bool starved);
// A file the download could not write: the reason on the log page and in a message,
// then the restore, as a cancel with 是 would, and the end with -1. While seeding after the
// success it is a line on the log page only.
void EndOnFileError(RepairState& state, const TorrentFileError& error);
// Sources that sent damaged data: each on the log page and in the typed view; once the
// download cannot progress (BadDataWatch), the repair ends with its message, the restore
// and -1.
void WatchBadData(RepairState& state, const std::vector<SourceFault>& faults, int64_t bytesDone,
                  bool paused, const TorrentCatalog* catalog = nullptr);
// The damaged files of step 3 that are right now, each said once on the log page by its
// path: as the download completes it, or (a file only too long, trimmed by step 5) with
// the success. Returns how many are right.
int FollowRepairedFiles(RepairState& state, const FilePageFigures& files, bool succeeded);
// One refresh pass with its error guard: an error ends the repair as the life cycle says.
void RefreshProgress(RepairState& state);

}  // namespace mendwell
