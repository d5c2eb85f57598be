/*
 * Takes the rarest piece's peer count and adds the fraction of pieces more peers hold: counts 0,
 * 2, 2, 3 give 0 + 3/4 = 0.75.
 */
#include "engine/DistributedCopies.h"

#include <algorithm>

namespace mendwell {

float DistributedCopiesOf(const std::vector<int>& peersWithPiece) {
  // An empty list has no minimum to read and would divide by zero.
  if (peersWithPiece.empty()) return -1;
  const int rarest = *std::min_element(peersWithPiece.begin(), peersWithPiece.end());
  const auto more = std::count_if(peersWithPiece.begin(), peersWithPiece.end(),
                                  [rarest](int peers) { return peers > rarest; });
  return static_cast<float>(std::max(0, rarest)) +
         static_cast<float>(static_cast<double>(more) / static_cast<double>(peersWithPiece.size()));
}

}  // namespace mendwell
