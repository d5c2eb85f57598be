// What never changes for one metainfo: names, sizes, the installation files
// (pad files left out) with their paths, and their orders by path and by size.
// Built once when the torrent is added, so a file list costs no path building.
#pragma once

#include <libtorrent/torrent_info.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/FileEntry.h"

namespace mendwell {

// A number no other catalog of this process has.
uint64_t NewCatalogSerial();

struct CatalogFile {
  std::string fullPath;  // installation folder + separator + path inside the torrent
  int64_t size = 0;
  int64_t offset = 0;
  lt::file_index_t index{};  // index in the library's file storage
};

struct TorrentCatalog {
  uint64_t serial = NewCatalogSerial();  // tells catalogs of one process apart
  std::string installDir;                // the folder every fullPath lies in
  std::string name;                      // the metainfo's own name ("." stays ".")
  std::string infoHash;                  // its v1 info-hash in hex
  std::string recordPrefix;              // goes before a path inside the torrent in records
  std::string comment;
  std::string creator;
  int32_t pieceLength = 0;
  int64_t totalSize = 0;           // bytes of the installation files
  std::vector<CatalogFile> files;  // torrent order: one path each, the full one
  std::vector<uint32_t> byPath;    // indices into files, ascending path
  std::vector<uint32_t> bySize;    // indices into files, ascending size

  // The file's path as records give it: recordPrefix and its path inside the torrent,
  // native separators (a catalog without an installation folder: the full path).
  std::string RecordPath(const CatalogFile& file) const;
  // The file's path inside the installation folder, as a player's messages name it.
  std::string RelativePath(const CatalogFile& file) const;
  // The files whose bytes lie in a piece, in torrent order (empty files left out).
  std::vector<uint32_t> FilesOfPiece(int piece) const;

  // recordPrefix goes before every library path ("." + separator for a torrent
  // whose files lie directly in the save path).
  static std::shared_ptr<const TorrentCatalog> Build(const lt::torrent_info& ti,
                                                     const std::string& name,
                                                     const std::string& recordPrefix,
                                                     const std::string& installDir);
};

// A catalog of a file list made without a metainfo: the entries of index 0 and up in
// index order, each entry's path as its full and its record path.
std::shared_ptr<const TorrentCatalog> CatalogOfList(const FileList& files, int32_t pieceLength = 0);

}  // namespace mendwell
