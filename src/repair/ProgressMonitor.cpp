#include "repair/ProgressMonitor.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "config/RepairConfig.h"
#include "repair/RefreshProgress.h"

namespace mendwell {

void ProgressMonitor(RepairState& state) {
  state.monitorQueue.Take();  // one look into the queue, discarding what is there
  const auto pace = std::chrono::milliseconds(GetRepairConfig().infoRefreshInt);
  while (state.monitorRunning.load()) {
    if (const auto message = state.monitorQueue.Take()) {
      if (*message == kMonitorStopMessage) {
        state.monitorRunning.store(false);
        state.engine.StopTorrent();
        break;
      }
      continue;  // any other message: handled, the loop goes on at once
    }
    // A finished download is taken up at once; otherwise a pass every pace.
    state.engine.session.WaitForDownloadEnd(pace);
    RefreshProgress(state);
  }
  state.engine.session.EndSession(kEndWait);
  state.frontend.EndProcess(0);
  std::fflush(nullptr);  // only if a front end returned from EndProcess
  std::_Exit(0);
}

}  // namespace mendwell
