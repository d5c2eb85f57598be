// 分发数量: the copies of the torrent the connected peers hold between them, web seeds
// included, this client's own pieces left out (the library's figure counts them, so a
// client half done with one seed connected reads 1.5, and 0.5 with no peer at all).
#pragma once

#include <vector>

namespace mendwell {

// From how many connected peers have each piece: the rarest piece's count, plus the share
// of pieces more peers have than that (one seed and a peer with half the pieces: 1.5).
// Below 0 (unknown) for a torrent without pieces.
float DistributedCopiesOf(const std::vector<int>& peersWithPiece);

}  // namespace mendwell
