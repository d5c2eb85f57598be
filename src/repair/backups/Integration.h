// Step 5: gives every file of the torrent its expected length. Longer files are cut in
// place: the undo journal already holds their tails, so nothing is copied first.
#pragma once

#include <cstdint>
#include <string>

#include "engine/TorrentCatalog.h"

namespace mendwell {

// Result codes of IntegrateRepairedData. Cutting in place needs neither a temporary
// file nor free space, so the codes 0, -2 and -5 of a copying integration never occur.
enum IntegrationResult : int32_t {
  kIntegrated = 1,          // every file has its expected length
  kCannotOpen = -1,         // a file is missing or no regular file
  kTooShort = -3,           // a file is shorter than its expected size
  kCopyBackFailed = -4,     // cutting the file to its expected length failed
  kWritesNotDone = -6,      // the library did not confirm its writes done in time
  kRepairedDataWrong = -7,  // a piece the library fetched does not hash right on disk
};

// Visits the catalog's files in torrent order (full path, expected size); stops at the first
// failure with its code. The backup folder is where a copying integration kept its
// temporary file; it is not used.
int32_t IntegrateRepairedData(const TorrentCatalog& files, const std::string& backupFolder);

}  // namespace mendwell
