/*
 * Turns the library's numeric torrent state into a name from kStateNames, adding a "connecting"
 * state from what is known of trackers and peers.
 */
#include "engine/StateTracker.h"

#include "engine/StateNames.h"

namespace mendwell {

namespace {

// Values of lt::torrent_status::state_t in 2.0 (0 and 6 are kept for ABI 1 only).
enum : int {
  kQueued = 0,
  kCheckingFiles = 1,
  kDownloadingMetadata = 2,
  kDownloading = 3,
  kFinished = 4,
  kSeeding = 5,
  kAllocating = 6,
  kCheckingResumeData = 7,
};

// Takes an index into kStateNames, not a library state: the extra "connecting" entry shifts the
// order, so state 3 (downloading) is name 4.
std::string_view NameAt(int i) { return kStateNames[static_cast<size_t>(i)].name; }

}  // namespace

bool StateTracker::CheckOver(lt::torrent_status::state_t state) {
  const int s = static_cast<int>(state);
  return s == kDownloading || s == kFinished || s == kSeeding;
}

std::string_view StateTracker::Name(lt::torrent_status::state_t state, int numPeers,
                                    bool trackerKnown) const {
  switch (static_cast<int>(state)) {
    case kQueued:
      return NameAt(0);
    case kCheckingFiles:
    case kCheckingResumeData:
      return NameAt(1);
    case kDownloadingMetadata:
      return NameAt(3);
    case kAllocating:
      return NameAt(7);
    default:
      break;
  }
  // Reached only by states not named above. One sign of contact, be it a tracker's answer or a
  // peer, is enough to end "connecting"; a torrent without trackers never shows it.
  if (hasTrackers && !trackerAnswered && !peerSeen && !trackerKnown && numPeers == 0)
    return NameAt(2);
  switch (static_cast<int>(state)) {
    case kDownloading:
      return NameAt(4);
    case kFinished:
      return NameAt(5);
    // Seeding, and also a value not listed here.
    default:
      return NameAt(6);
  }
}

}  // namespace mendwell
