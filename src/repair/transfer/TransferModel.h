// The transfer as a player should see it, from the library's raw figures, pass by pass.
// One set of rules for every front end: the window's status line and download page, the
// terminal and the JSON records all show what this gives.
//
// - A rate is the transfer's: the pieces' bytes that arrived (or left) between two passes
//   that saw bytes come, at least kRateSpan apart (the run's first such pass until the run
//   is that old), over the time between them. Measured from arrival to arrival, bursts
//   (a rate cap hands its quota out a tick or more at a time) give the rate they average
//   to, whatever the moment of a pass in their cycle. The library's own rate is smoothed:
//   it lags a new transfer by many seconds and decays for tens after the last byte.
// - Bytes move while some came within kArrivalWindow, or while the library holds a source
//   back for a rate cap (its quota comes in bursts seconds apart); otherwise, and while
//   paused, the rate is 0.
// - The time left is the bytes still missing at that rate, given once bytes have been
//   moving without a break for kSteadyBefore; otherwise there is none (shown as "-").
// - The totals count the whole repair, across pauses and step 5, and never drop: the
//   library's own counters start again at every resume and vanish with the torrent.
// - A distribution the library does not know stays unknown.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "engine/EngineSnapshot.h"
#include "ui/RepairProgress.h"

namespace mendwell {

class TransferModel {
 public:
  using Clock = std::chrono::steady_clock;
  // Bytes that moved within this window still count as moving.
  static constexpr std::chrono::milliseconds kArrivalWindow{1000};
  // The rate's span: the bytes between two arrivals at least this far apart.
  static constexpr std::chrono::milliseconds kRateSpan{3000};
  // Bytes moving this long without a break give a time left.
  static constexpr std::chrono::milliseconds kSteadyBefore{3000};

  // Which directions the library holds a source back in for a rate cap; asked only when
  // no byte has moved in a direction for kArrivalWindow.
  struct HeldBack {
    bool download = false;
    bool upload = false;
  };
  using HeldBackQuery = std::function<HeldBack()>;

  // The figures of one pass: from the snapshot, paused as the user asked.
  ui::TransferFigures Update(const EngineSnapshot& snapshot, bool paused, Clock::time_point now,
                             const HeldBackQuery& heldBack = {});
  // A source sends pieces (as of the last update): bytes came within kArrivalWindow, or
  // the library holds one back for the download cap. Not while paused.
  bool Arriving() const { return downloads.Sending(); }

 private:
  // A counter of the library's that starts again at every resume, summed over the repair.
  struct Total {
    int64_t sum = 0;
    int64_t last = 0;       // the library's figure at the last update
    bool Add(int64_t now);  // true when it grew
  };
  // One direction's bytes, pass by pass: whether they move and at what rate.
  class Flow {
   public:
    // The pass's total; grew: it is above the last pass's.
    void Update(int64_t total, bool grew, bool paused, Clock::time_point now,
                const std::function<bool()>& heldBack);
    bool Sending() const { return sending; }
    bool Moving() const { return moving; }
    float Rate() const { return rate; }
    // Moving without a break since this long.
    bool MovingFor(std::chrono::milliseconds span, Clock::time_point now) const;

   private:
    struct Sample {
      Clock::time_point at;
      int64_t total = 0;
    };
    void Stop();
    float RateNow() const;

    std::deque<Sample> arrivals;   // the passes of this run that saw bytes come, oldest first
    std::optional<Sample> before;  // the pass before the run's first arrival
    std::optional<Sample> lastPass;
    std::optional<Clock::time_point> runStart;  // the run's first arrival
    bool sending = false;  // bytes came lately, or a source is held back for a cap
    bool moving = false;   // sending, and bytes of this run have come

    float rate = 0;
  };

  Total downloaded;
  Total uploaded;
  Flow downloads;
  Flow uploads;
};

}  // namespace mendwell
