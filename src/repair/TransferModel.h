// The transfer as a player should see it, from the library's raw figures, pass by pass.
// One set of rules for every front end: the window's status line and download page, the
// terminal and the JSON records all show what this gives.
//
// - A rate is the library's while bytes really arrive (or leave), 0 while paused or when
//   nothing has moved for a second: the library's rate is smoothed and decays for tens of
//   seconds after the last byte.
// - The time left is given only once bytes have been arriving without a break for a few
//   seconds; otherwise there is none (shown as "-").
// - The totals count the whole repair, across pauses and step 5, and never drop: the
//   library's own counters start again at every resume and vanish with the torrent.
// - A distribution the library does not know stays unknown.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "engine/EngineSnapshot.h"
#include "ui/RepairProgress.h"

namespace mendwell {

class TransferModel {
 public:
  using Clock = std::chrono::steady_clock;
  // Bytes that moved within this window still count as arriving.
  static constexpr std::chrono::milliseconds kArrivalWindow{1000};
  // Bytes arriving this long without a break give a time left.
  static constexpr std::chrono::milliseconds kSteadyBefore{3000};

  // The figures of one pass: from the snapshot, paused as the user asked.
  ui::TransferFigures Update(const EngineSnapshot& snapshot, bool paused, Clock::time_point now);
  // Bytes of pieces arrived within the arrival window (as of the last update).
  bool Arriving() const { return arriving; }

 private:
  // A counter of the library's that starts again at every resume, summed over the repair.
  struct Total {
    int64_t sum = 0;
    int64_t last = 0;       // the library's figure at the last update
    bool Add(int64_t now);  // true when it grew
  };
  Total downloaded;
  Total uploaded;
  std::optional<Clock::time_point> lastArrival;
  std::optional<Clock::time_point> lastDeparture;
  std::optional<Clock::time_point> steadySince;
  bool arriving = false;
};

}  // namespace mendwell
