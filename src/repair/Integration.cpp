#include "repair/Integration.h"

#include <filesystem>
#include <system_error>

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

    // Cut the file: its first bytes go to a temporary file in the backup folder, then
    // the file is truncated in place. A complete file that is only too long has no
    // backup, so it is never rewritten: a process killed at any moment leaves it either
    // as it was or cut, never half copied.
    if (backupFolder.empty()) return kPrefixCopyFailed;
    const uint64_t freeSpace = FreeSpaceOf(backupFolder);
    if (static_cast<uint64_t>(length) >= freeSpace) return kNoSpace;
    const std::string temp = backupFolder + kPatchTempName;
    const int64_t copied = CopyFilePrefix(path, temp, expected);
    if (copied != expected) return kPrefixCopyFailed;
    std::error_code ec;
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(expected), ec);
    if (ec) return kCopyBackFailed;
    if (!DeleteFileAt(temp)) return kTempNotDeleted;
  }
  return kIntegrated;
}

}  // namespace mendwell
