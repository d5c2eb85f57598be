#include "repair/Integration.h"

#include "fs/FileHelpers.h"

namespace mendwell {

int32_t IntegrateRepairedData(const FileList& list, const std::string& backupFolder) {
  for (const auto& [index, entry] : list) {
    const std::string& path = entry.path;
    const int64_t expected = entry.size;
    if (!CanOpenFile(path)) return kCannotOpen;
    const int64_t length = FileSize(path);
    if (length < expected) return kTooShort;
    if (length == expected) continue;

    // Cut the file: its first bytes go to a temporary file, which then replaces it.
    // The temporary copy needs more free space than the file's current length.
    if (backupFolder.empty()) return kPrefixCopyFailed;
    const uint64_t freeSpace = FreeSpaceOf(backupFolder);
    if (static_cast<uint64_t>(length) >= freeSpace) return kNoSpace;
    const std::string temp = backupFolder + kPatchTempName;
    const int64_t copied = CopyFilePrefix(path, temp, expected);
    if (copied != expected) return kPrefixCopyFailed;
    if (!CopyFileOver(temp, path)) return kCopyBackFailed;
    if (!DeleteFileAt(temp)) return kTempNotDeleted;
  }
  return kIntegrated;
}

}  // namespace mendwell
