/*
 * Turns the library's numeric state into one of the eight in two passes. States of the check or
 * before it map directly; only the remaining ones can become Connecting, until a tracker or a peer
 * has shown itself.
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

}  // namespace

bool StateTracker::CheckOver(lt::torrent_status::state_t state) {
  const int s = static_cast<int>(state);
  return s == kDownloading || s == kFinished || s == kSeeding;
}

TorrentState StateTracker::State(lt::torrent_status::state_t state, int numPeers,
                                 bool trackerKnown) const {
  switch (static_cast<int>(state)) {
    case kQueued:
      return TorrentState::Queued;
    case kCheckingFiles:
    case kCheckingResumeData:
      return TorrentState::Checking;
    case kDownloadingMetadata:
      return TorrentState::DownloadingMetadata;
    case kAllocating:
      return TorrentState::Allocating;
    default:
      break;
  }
  // One sign of contact is enough: a seeding torrent with a tracker listed and no alert yet is
  // Connecting at numPeers 0, but Seeding at numPeers 1.
  if (hasTrackers && !trackerAnswered && !peerSeen && !trackerKnown && numPeers == 0)
    return TorrentState::Connecting;
  switch (static_cast<int>(state)) {
    case kDownloading:
      return TorrentState::Downloading;
    case kFinished:
      return TorrentState::Finished;
    // Takes kSeeding and also values not listed above.
    default:
      return TorrentState::Seeding;
  }
}

}  // namespace mendwell
