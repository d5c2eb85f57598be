/*
 * Turns raw snapshots into display figures. Each pass first adds counter growth to running totals,
 * then derives from the arrival times whether bytes are moving, and last overwrites the raw rates,
 * totals and time left. The state carries over between passes, so they must come in time order.
 */
#include "repair/TransferModel.h"

#include <cmath>

#include "engine/PageBuilders.h"

namespace mendwell {

namespace {

bool Within(const std::optional<TransferModel::Clock::time_point>& at,
            TransferModel::Clock::time_point now, std::chrono::milliseconds window) {
  return at && now - *at <= window;
}

}  // namespace

// Example: last 500 and now 120 adds 120, not -380; an unchanged figure adds 0 and returns false.
bool TransferModel::Total::Add(int64_t now) {
  // Below the last figure: the library started counting again at a resume.
  const int64_t grown = now >= last ? now - last : now;
  last = now;
  sum += grown;
  return grown > 0;
}

ui::TransferFigures TransferModel::Update(const EngineSnapshot& s, bool paused,
                                          Clock::time_point now) {
  // A snapshot without a torrent (before the add, after the stop) moves nothing.
  if (s.live && downloaded.Add(s.payloadDownloaded)) lastArrival = now;
  if (s.live && uploaded.Add(s.payloadUploaded)) lastDeparture = now;
  arriving = !paused && Within(lastArrival, now, kArrivalWindow);
  const bool departing = !paused && Within(lastDeparture, now, kArrivalWindow);
  // A pause also clears this, so the three seconds start over after it.
  if (!arriving)
    steadySince.reset();
  else if (!steadySince)
    steadySince = now;

  ui::TransferFigures t = RawTransferOf(s);
  if (!arriving) t.downloadRate = 0;
  if (!departing) t.uploadRate = 0;
  t.bytesDownloaded = downloaded.sum;
  t.bytesUploaded = uploaded.sum;
  t.paused = paused;
  const bool steady = steadySince && now - *steadySince >= kSteadyBefore;
  // Written as !(rate > 0) so that a rate that is not a number also drops the time left.
  if (!steady || !(t.downloadRate > 0) || !t.minutesLeft || !std::isfinite(*t.minutesLeft))
    t.minutesLeft.reset();
  return t;
}

}  // namespace mendwell
