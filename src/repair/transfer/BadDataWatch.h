// Decides when a download cannot progress because its sources send damaged data: one
// piece keeps failing its hash check, or, after damaged data came, no good byte has
// arrived for a while (the library dropped the peer that sent it, and a web seed is no
// longer asked for that file). A plain lack of sources, with no damaged data since the
// last good byte, is no reason to give up: the repair waits for a source as before.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>

namespace mendwell {

struct BadDataLimits {
  int pieceFailures = 10;                   // failures of one piece that end the repair
  std::chrono::milliseconds stall{120000};  // no good byte since damaged data came
};

class BadDataWatch {
 public:
  using Clock = std::chrono::steady_clock;

  void SetLimits(const BadDataLimits& newLimits) { limits = newLimits; }
  // A piece failed its hash check.
  void NoteFailure(int piece, Clock::time_point now);
  // The verified bytes of the client now; time paused by the user does not count.
  void NoteProgress(int64_t bytesDone, bool paused, Clock::time_point now);
  // True once the download cannot progress.
  bool GivenUp(Clock::time_point now) const;

 private:
  BadDataLimits limits;
  std::map<int, int> failuresByPiece;
  int worstPiece = 0;                            // the most failures of one piece
  std::optional<int64_t> lastBytes;              // bytesDone at the last note
  std::optional<Clock::time_point> lastGood;     // a good byte last arrived
  std::optional<Clock::time_point> waitFrom;     // the wait's start: lastGood or a pause's end
  std::optional<Clock::time_point> lastFailure;  // a piece last failed
  bool paused = false;
};

}  // namespace mendwell
