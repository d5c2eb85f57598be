#include "repair/ProgressMonitor.h"

#include <chrono>

#include "config/RepairConfig.h"
#include "repair/RefreshProgress.h"
#include "repair/RepairEnding.h"

namespace mendwell {

void ProgressMonitor(RepairState& state) {
  state.monitorQueue.Take();  // one look into the queue, discarding what is there
  const auto pace = std::chrono::milliseconds(GetRepairConfig().infoRefreshInt);
  while (state.monitorRunning.load()) {
    if (const auto message = state.monitorQueue.Take()) {
      if (*message == kMonitorStopMessage) {
        state.monitorRunning.store(false);
        break;
      }
      continue;  // any other message: handled, the loop goes on at once
    }
    // A finished download is taken up at once; otherwise a pass every pace.
    state.engine.session.WaitForDownloadEnd(pace);
    RefreshProgress(state);
  }
  EndRepairProcess(state, EndingCause::Stop);
}

}  // namespace mendwell
