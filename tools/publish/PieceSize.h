// Piece sizes of the metainfo: the default chosen by the client's size, and the valid range.
#pragma once

#include <cstdint>

namespace mendwell::publish {

inline constexpr int kMinPieceSize = 16 * 1024;
inline constexpr int kMaxPieceSize = 64 * 1024 * 1024;

// The smallest power of two from 16 KiB up to 16 MiB that keeps the client at no more than about
// 2000 pieces: small clients get small pieces (a damaged byte costs little to fetch again), big
// clients a metainfo of modest size.
int ChoosePieceSize(std::int64_t totalSize);

// A power of two between kMinPieceSize and kMaxPieceSize.
bool IsValidPieceSize(std::int64_t pieceSize);

}  // namespace mendwell::publish
