#include "repair/transfer/BadDataWatch.h"

#include <algorithm>

namespace mendwell {

void BadDataWatch::NoteFailure(int piece, Clock::time_point now) {
  worstPiece = std::max(worstPiece, ++failuresByPiece[piece]);
  lastFailure = now;
  if (!lastGood) lastGood = waitFrom = now;
}

void BadDataWatch::NoteProgress(int64_t bytesDone, bool nowPaused, Clock::time_point now) {
  if (!lastBytes || bytesDone > *lastBytes) lastGood = waitFrom = now;
  if (paused && !nowPaused) waitFrom = now;  // time paused by the user does not count
  lastBytes = bytesDone;
  paused = nowPaused;
}

bool BadDataWatch::GivenUp(Clock::time_point now) const {
  if (worstPiece >= limits.pieceFailures) return true;
  // Armed by damaged data that came after the last good byte.
  if (paused || !lastFailure || !lastGood || *lastFailure < *lastGood) return false;
  return now - *waitFrom >= limits.stall;
}

}  // namespace mendwell
