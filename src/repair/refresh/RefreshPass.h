// One refresh pass of the main window: it gathers the engine's figures and applies the
// rules of RefreshRules.h and TransferModel.h to the window's controls and the typed view.
// It only paints: what the figures mean for the repair (step 5, the success, the end of a
// repair whose file cannot be written or whose sources send damaged data) the monitor
// decides after the pass (ProgressMonitor.h).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/EngineSnapshot.h"
#include "engine/FileEntry.h"
#include "engine/SourceFault.h"
#include "engine/StateNames.h"
#include "repair/RepairState.h"
#include "repair/RepairTexts.h"
#include "repair/refresh/RefreshRules.h"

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
// Writes one pass's figures into the window and the typed view.
void ApplyPass(RepairState& state, const PassFigures& figures);
// Follows the sources of the download: waiting for one shows in the caption and once on
// the log page; while none is connected the trackers are asked again now and then.
void WatchSources(RepairState& state, bool starved);
// Sources that sent damaged data: each on the log page and in the typed view, and noted
// by the pass memory's BadDataWatch (the monitor ends the repair once it gives up).
void WatchBadData(RepairState& state, const std::vector<SourceFault>& faults, int64_t bytesDone,
                  bool paused, const TorrentCatalog* catalog = nullptr);
// The damaged files of step 3 that are right now, each said once on the log page by its
// path: as the download completes it, or (a file only too long, trimmed by step 5) with
// the success. Returns how many are right.
int FollowRepairedFiles(RepairState& state, const FilePageFigures& files, bool succeeded);
// Runs pass (a refresh pass, the monitor's decisions) with the error guard: an error
// raised in it ends the repair as the life cycle says.
void GuardPass(RepairState& state, const std::function<void()>& pass);
// One refresh pass with its error guard (the worker's, while the check runs).
void RunRefreshPass(RepairState& state);

}  // namespace mendwell
