/*
 * Picks a piece size by doubling, and tests a given one.
 */
#include "publish/PieceSize.h"

namespace mendwell::publish {

// For 100 MiB, 16 KiB gives 6400 pieces, 32 KiB 3200 and 64 KiB 1600, so 64 KiB is returned.
int ChoosePieceSize(std::int64_t totalSize) {
  constexpr std::int64_t kTargetPieces = 2000;
  constexpr std::int64_t kLargestDefault = 16 * 1024 * 1024;
  std::int64_t size = kMinPieceSize;
  while (size < kLargestDefault && (totalSize + size - 1) / size > kTargetPieces) size *= 2;
  return static_cast<int>(size);
}

bool IsValidPieceSize(std::int64_t pieceSize) {
  // A power of two has a single bit set, so clearing its lowest bit leaves zero.
  return pieceSize >= kMinPieceSize && pieceSize <= kMaxPieceSize &&
         (pieceSize & (pieceSize - 1)) == 0;
}

}  // namespace mendwell::publish
