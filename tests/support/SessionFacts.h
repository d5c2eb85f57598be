// The facts of the one torrent the tests read, taken from one snapshot as the product takes
// them (TorrentSession::Snapshot); with no torrent, the catalog's facts read as empty.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/FileEntry.h"
#include "engine/FileOrder.h"
#include "engine/TorrentEngine.h"

namespace mendwell::test {

struct SessionFacts {
  // withFiles: the per-file progress too, and the bytes done from it.
  explicit SessionFacts(TorrentSession& session, bool withFiles = true)
      : snapshot(session.Snapshot(withFiles)) {}

  std::string StateName() const { return std::string(snapshot.StateName()); }
  std::string TorrentName() const { return Catalog().name; }
  std::string Comment() const { return Catalog().comment; }
  std::string Creator() const { return Catalog().creator; }
  int32_t PieceLength() const { return Catalog().pieceLength; }
  int FileCount() const { return static_cast<int>(Catalog().files.size()); }
  // Torrent order, pad files skipped: each file's path as the worker records it, with its
  // verified progress.
  std::vector<FileEntry> FileRecords() const {
    std::vector<FileEntry> records;
    if (!snapshot.catalog) return records;
    const TorrentCatalog& catalog = *snapshot.catalog;
    const std::vector<float> progress = FileProgress(catalog, snapshot.fileDone);
    for (size_t i = 0; i < catalog.files.size(); ++i) {
      const CatalogFile& file = catalog.files[i];
      records.push_back({catalog.RecordPath(file), file.size, file.offset, progress[i]});
    }
    return records;
  }

  EngineSnapshot snapshot;

 private:
  const TorrentCatalog& Catalog() const {
    static const TorrentCatalog kNone;
    return snapshot.catalog ? *snapshot.catalog : kNone;
  }
};

}  // namespace mendwell::test
