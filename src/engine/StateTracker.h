// Tells the torrent's state as one of the eight (StateNames.h). libtorrent 2.0 has no
// "connecting to tracker" state, so it is derived: the check is over, but neither
// a tracker answer nor a peer (web seeds included) has been seen yet. A torrent that
// lists no tracker has none to connect to: it never shows "connecting", because a
// complete one would otherwise never get past it.
#pragma once

#include <libtorrent/torrent_status.hpp>

#include "engine/StateNames.h"

namespace mendwell {

class StateTracker {
 public:
  void Reset(bool torrentHasTrackers) {
    hasTrackers = torrentHasTrackers;
    trackerAnswered = peerSeen = false;
  }
  // A tracker reply or a tracker error arrived.
  void NoteTrackerAnswer() { trackerAnswered = true; }
  // A peer or web seed connected.
  void NotePeer() { peerSeen = true; }

  // True for the library states that only follow the end of the file check.
  static bool CheckOver(lt::torrent_status::state_t state);

  // numPeers and trackerKnown (current_tracker set) back up the alerts.
  TorrentState State(lt::torrent_status::state_t state, int numPeers, bool trackerKnown) const;

 private:
  bool hasTrackers = true;
  bool trackerAnswered = false;
  bool peerSeen = false;
};

}  // namespace mendwell
