/*
 * Turns done bytes per file into fractions, the fractions and a sort word into a row of catalog
 * indices, and those indices into the numbered file list. FileProgress comes first, since the
 * other two steps look its result up by catalog index. The snapshot's overall fraction stands
 * apart from that chain.
 */
#include "engine/FileOrder.h"

#include <algorithm>
#include <numeric>

#include "engine/EngineSnapshot.h"

namespace mendwell {

float EngineSnapshot::Progress() const {
  const int64_t total = TotalSize();
  return total > 0 ? static_cast<float>(static_cast<double>(totalDone) / static_cast<double>(total))
                   : 0.0f;
}

std::vector<float> FileProgress(const TorrentCatalog& catalog, const std::vector<int64_t>& done) {
  const auto& files = catalog.files;
  std::vector<float> progress(files.size(), 0.0f);
  for (size_t i = 0; i < files.size(); ++i) {
    // A vector shorter than the catalog is accepted: files beyond its end count as 0 bytes done.
    const int64_t have = i < done.size() ? done[i] : 0;
    progress[i] = files[i].size == 0
                      ? 1.0f
                      : static_cast<float>(static_cast<double>(have) / files[i].size);
  }
  return progress;
}

std::vector<uint32_t> FileOrder(const TorrentCatalog& catalog, const std::vector<float>& progress,
                                uint32_t sortWord) {
  const bool descending = (sortWord & sortDescending) != 0;
  std::vector<uint32_t> order;
  // The first matching bit wins, so a word with both 0x1 and 0x10 sorts by path.
  if (sortWord & sortByPath) {
    order = catalog.byPath;
  } else if (sortWord & sortBySize) {
    order = catalog.bySize;
  } else if (sortWord & sortByTorrentOrder) {
    order.resize(catalog.files.size());
    std::iota(order.begin(), order.end(), 0u);
    return order;  // the torrent's order ignores the direction
  } else {
    // Complete files in torrent order, the others sorted by progress.
    std::vector<uint32_t> complete, partial;
    for (uint32_t i = 0; i < progress.size(); ++i) (progress[i] >= 1.0f ? complete : partial).push_back(i);
    std::stable_sort(partial.begin(), partial.end(),
                     [&](uint32_t a, uint32_t b) { return progress[a] < progress[b]; });
    order = std::move(partial);
    // Progress {1.0, 0.5, 0.2} gives 2, 1, 0 here; descending reverses the whole row, complete
    // files included.
    order.insert(order.end(), complete.begin(), complete.end());
  }
  if (descending) std::reverse(order.begin(), order.end());
  return order;
}

FileList MakeFileList(const TorrentCatalog& catalog, const std::vector<uint32_t>& order,
                      const std::vector<float>& progress) {
  FileList list;
  int32_t counter = 0;
  for (uint32_t i : order) {
    const CatalogFile& file = catalog.files[i];
    // Keys only grow, so the end hint is right each time and no search is needed.
    list.emplace_hint(list.end(), counter++,
                      FileEntry{file.fullPath, file.size, file.offset, progress[i]});
  }
  return list;
}

}  // namespace mendwell
