// 分发数量 from the connected peers alone: this client's own pieces never count.
#include "engine/DistributedCopies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mendwell {
namespace {

// Feeds hand-written piece counts to DistributedCopiesOf and compares the answers. The expected
// value is the lowest count plus the share of pieces that lie above it.
TEST(DistributedCopiesTest, TheConnectedPeersCopiesOnly) {
  const struct Case {
    std::string what;
    // One entry per piece, counting the peers that have it: {3, 3, 3, 2} gives 2 + 3/4 = 2.75.
    std::vector<int> peersWithPiece;
    float copies;
  } cases[] = {
      {"one seed connected, whatever this client has", {1, 1, 1, 1}, 1.0f},
      {"no peer at all", {0, 0, 0, 0}, 0.0f},
      {"a seed and a peer with half the pieces", {2, 2, 1, 1}, 1.5f},
      {"two peers with halves between them", {1, 1, 1, 1}, 1.0f},
      {"a peer with a quarter", {1, 0, 0, 0}, 0.25f},
      {"two seeds and a peer with three quarters", {3, 3, 3, 2}, 2.75f},
      {"one piece, two seeds", {2}, 2.0f},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(DistributedCopiesOf(c.peersWithPiece), c.copies) << c.what;
  // Negative, so it can't be mistaken for 0 copies.
  EXPECT_LT(DistributedCopiesOf({}), 0) << "a torrent without pieces: unknown";
}

}  // namespace
}  // namespace mendwell
