/*
 * Builds the fixed description of a torrent's files and answers path and piece questions from it.
 * The sort orders hold positions in files rather than copies, so files must keep its order once
 * they are made. A catalog made from a plain list has no installation folder, and the path methods
 * then fall back to the full path.
 */
#include "engine/TorrentCatalog.h"

#include <algorithm>
#include <atomic>
#include <numeric>
#include <sstream>

#include "fs/FileHelpers.h"

namespace mendwell {

uint64_t NewCatalogSerial() {
  // The atomic step gives threads that build catalogs at the same time different numbers.
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1);
}

std::shared_ptr<const TorrentCatalog> TorrentCatalog::Build(const lt::torrent_info& ti,
                                                            const std::string& name,
                                                            const std::string& recordPrefix,
                                                            const std::string& installDir) {
  auto catalog = std::make_shared<TorrentCatalog>();
  catalog->installDir = installDir;
  catalog->name = name;
  catalog->recordPrefix = recordPrefix;
  std::ostringstream hash;
  hash << ti.info_hashes().v1;
  catalog->infoHash = hash.str();
  catalog->comment = ti.comment();
  catalog->creator = ti.creator();
  catalog->pieceLength = ti.piece_length();
  const lt::file_storage& fs = ti.files();
  catalog->files.reserve(static_cast<size_t>(fs.num_files()));
  for (lt::file_index_t i : fs.file_range()) {
    // Skipping a pad file makes positions in files differ from library indices: with a, pad, b,
    // the file b is files[1] but keeps index 2. Offsets still count the padding, so piece
    // arithmetic holds.
    if (fs.pad_file_at(i)) continue;
    CatalogFile file;
    // The prefix only names the save path ("./"): the file lies right below the folder.
    file.fullPath = PathInside(installDir, fs.file_path(i));
    file.size = fs.file_size(i);
    file.offset = fs.file_offset(i);
    file.index = i;
    catalog->totalSize += file.size;
    catalog->files.push_back(std::move(file));
  }
  const auto& files = catalog->files;
  std::vector<uint32_t> order(files.size());
  std::iota(order.begin(), order.end(), 0u);
  catalog->byPath = order;
  // Every full path starts with the folder: they sort as the paths inside the torrent.
  std::stable_sort(catalog->byPath.begin(), catalog->byPath.end(),
                   [&](uint32_t a, uint32_t b) { return files[a].fullPath < files[b].fullPath; });
  // Files of equal size stay in torrent order because the sort is stable: sizes 5, 3, 5 give 1, 0,
  // 2.
  catalog->bySize = std::move(order);
  std::stable_sort(catalog->bySize.begin(), catalog->bySize.end(),
                   [&](uint32_t a, uint32_t b) { return files[a].size < files[b].size; });
  return catalog;
}

std::string TorrentCatalog::RecordPath(const CatalogFile& file) const {
  if (installDir.empty()) return recordPrefix + file.fullPath;
  // The extra 1 drops the separator after the folder: "/g/data/a" in "/g" with prefix "./" gives
  // "./data/a".
  return recordPrefix + file.fullPath.substr(installDir.size() + 1);
}

std::string TorrentCatalog::RelativePath(const CatalogFile& file) const {
  // A path no longer than the folder is returned whole, since substr throws when its start lies
  // past the end.
  if (installDir.empty() || file.fullPath.size() <= installDir.size()) return file.fullPath;
  return file.fullPath.substr(installDir.size() + 1);
}

std::vector<uint32_t> TorrentCatalog::FilesOfPiece(int piece) const {
  std::vector<uint32_t> found;
  if (piece < 0 || pieceLength <= 0) return found;
  // Widened before multiplying: piece 3000 of 1 MiB pieces begins at 3145728000, beyond a 32-bit
  // int.
  const int64_t begin = int64_t{piece} * pieceLength;
  const int64_t end = begin + pieceLength;
  // Torrent order is offset order: the first file that ends after the piece begins.
  const auto first = std::partition_point(
      files.begin(), files.end(), [&](const CatalogFile& f) { return f.offset + f.size <= begin; });
  // With pieces of 100 bytes, piece 1 covers 100 to 199: a file ending at 100 is passed over, one
  // starting at 150 is taken, and one starting at 200 ends the loop.
  for (auto file = first; file != files.end() && file->offset < end; ++file)
    if (file->size > 0) found.push_back(static_cast<uint32_t>(file - files.begin()));
  return found;
}

std::shared_ptr<const TorrentCatalog> CatalogOfList(const FileList& files, int32_t pieceLength) {
  auto catalog = std::make_shared<TorrentCatalog>();
  catalog->pieceLength = pieceLength;
  for (const auto& [index, entry] : files) {
    if (index < 0) continue;
    // The library index stays at its default, and byPath and bySize stay empty in such a catalog.
    catalog->files.push_back(CatalogFile{entry.path, entry.size, entry.offset, {}});
    catalog->totalSize += entry.size;
  }
  return catalog;
}

}  // namespace mendwell
