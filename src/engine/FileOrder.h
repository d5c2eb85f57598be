// The order of the file list by a sort word, from a snapshot's figures. The path and
// size orders come ready from the catalog; the progress order only sorts the files that
// are not complete, since a repair has few of them.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/EngineSnapshot.h"
#include "engine/FileEntry.h"

namespace mendwell {

// Per file (catalog order): its bytes done over its size; 1.0 for a file of 0 bytes.
std::vector<float> FileProgress(const TorrentCatalog& catalog, const std::vector<int64_t>& done);

// Catalog indices in the order the sort word asks for. Equal keys keep no particular order.
std::vector<uint32_t> FileOrder(const TorrentCatalog& catalog, const std::vector<float>& progress,
                                uint32_t sortWord);

// The file list of GetFileList: index 0, 1, 2, ... in that order, full paths.
FileList MakeFileList(const TorrentCatalog& catalog, const std::vector<uint32_t>& order,
                      const std::vector<float>& progress);

}  // namespace mendwell
