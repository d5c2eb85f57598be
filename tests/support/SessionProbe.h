// What the tests read from inside a session that nothing of the product asks for.
#pragma once

#include "engine/TorrentEngine.h"

namespace mendwell {

struct SessionProbe {
  // The torrent's maximum number of connections: the library's once it has the torrent,
  // the one it is to get before; 0 with no torrent.
  static int ConnectionLimit(TorrentSession& session);
};

}  // namespace mendwell
