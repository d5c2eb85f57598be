// What the engine's own check of the installation found: which pieces hold the right
// bytes, and what each file of the torrent is on disk. Taken in step 2, before anything of
// the installation is written; the backup journal and the download are planned from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fs/FileAttributes.h"
#include "fs/FileHelpers.h"

namespace mendwell {

// One file of the torrent (pad files left out) as the check found it on disk.
struct InstalledFile {
  enum class Kind : uint8_t {
    Missing,  // nothing at the path (the download creates it)
    Regular,  // a regular file
    Link,     // a symbolic link: never read through, replaced before the download
    Other,    // a folder, pipe, socket or device: the repair cannot use the path
  };
  std::string relativePath;  // inside the installation folder, native separators
  int64_t expectedSize = 0;  // length in the metainfo
  int64_t offset = 0;        // position of its first byte within the torrent's data
  Kind kind = Kind::Missing;
  int64_t sizeOnDisk = 0;  // Regular: its length; otherwise 0
  FileAttributes attributes;  // of a Regular file or a Link
  std::string linkTarget;  // Link: the text of the link
  bool folder = false;     // Other: a folder
};

struct CheckVerdict {
  std::string installDir;  // the folder every file's relativePath lies in
  int64_t pieceLength = 0;
  int64_t totalSize = 0;             // bytes of the torrent's data, pad files included
  std::vector<bool> goodPieces;      // piece i holds the right bytes
  std::vector<InstalledFile> files;  // torrent order

  // Piece i covers [PieceStart(i), PieceEnd(i)) of the torrent's data.
  int64_t PieceStart(size_t piece) const { return static_cast<int64_t>(piece) * pieceLength; }
  int64_t PieceEnd(size_t piece) const {
    const int64_t end = PieceStart(piece) + pieceLength;
    return end < totalSize ? end : totalSize;
  }
  // The same pieces without the files' facts: what is kept once the library has them.
  CheckVerdict PiecesOnly() const { return {installDir, pieceLength, totalSize, goodPieces, {}}; }
  // installDir + separator + the file's relativePath.
  std::string FullPath(const InstalledFile& file) const {
    return installDir + kSeparator + file.relativePath;
  }
};

}  // namespace mendwell
