// Step 5: gives every file of the torrent its expected length. Longer files are cut in
// place, after a copy of their first bytes into a temporary file in the backup folder.
#pragma once

#include <cstdint>
#include <string>

#include "engine/FileEntry.h"

namespace mendwell {

inline constexpr const char* kPatchTempName = "zq5patchdata.tmp";

// Result codes of IntegrateRepairedData.
enum IntegrationResult : int32_t {
  kIntegrated = 1,        // every file has its expected length
  kPrefixCopyFailed = 0,  // copying the first bytes into the temporary file failed
  kCannotOpen = -1,       // a file cannot be opened for reading
  kNoSpace = -2,          // not more free space than the length of a file to cut
  kTooShort = -3,         // a file is shorter than its expected size
  kCopyBackFailed = -4,   // cutting the file to its expected length failed
  kTempNotDeleted = -5,   // the temporary file could not be deleted
};

// Visits the list in index order; stops at the first failure with its code. The
// free-space test applies only to a file that has to be cut.
int32_t IntegrateRepairedData(const FileList& list, const std::string& backupFolder);

}  // namespace mendwell
