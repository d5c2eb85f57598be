#include "repair/RepairUse.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace mendwell {

namespace {

// A file must be writable; a folder writable and enterable.
bool CanWriteAt(const std::string& path, int access, int& error) {
  if (::faccessat(AT_FDCWD, path.c_str(), access, AT_EACCESS) == 0) return true;
  error = errno;
  return false;
}

// True when the repair changes the file: it is no regular file, its length is wrong, or a
// piece it lies in is bad.
bool RepairChanges(const InstalledFile& file, const CheckVerdict& verdict) {
  return file.kind != InstalledFile::Kind::Regular || file.sizeOnDisk != file.expectedSize ||
         BytesInGoodPieces(file.offset, file.expectedSize, verdict.pieceLength,
                           verdict.goodPieces) < file.expectedSize;
}

}  // namespace

std::optional<CheckFailure> FirstPathTheRepairCannotUse(const CheckVerdict& verdict) {
  for (const InstalledFile& file : verdict.files) {
    if (file.kind == InstalledFile::Kind::Other)
      return CheckFailure{CheckFailure::Kind::NotAFile, file.relativePath,
                          file.folder ? EISDIR : 0};
    if (!RepairChanges(file, verdict)) continue;
    int error = 0;
    if (file.kind == InstalledFile::Kind::Regular) {
      struct stat st {};
      const bool writable =
          CanWriteAt(file.fullPath, W_OK, error) ||
          (error == EACCES && ::lstat(file.fullPath.c_str(), &st) == 0 && st.st_uid == ::geteuid());
      if (!writable) return CheckFailure{CheckFailure::Kind::Write, file.relativePath, error};
      continue;
    }
    // The path is created or replaced: the nearest folder that exists must take it.
    std::filesystem::path folder = std::filesystem::path(file.fullPath).parent_path();
    std::error_code ec;
    while (!std::filesystem::exists(std::filesystem::symlink_status(folder, ec)) &&
           folder.has_relative_path())
      folder = folder.parent_path();
    if (!std::filesystem::is_directory(folder, ec))
      return CheckFailure{CheckFailure::Kind::NotAFile, file.relativePath, ENOTDIR};
    if (!CanWriteAt(folder.string(), W_OK | X_OK, error))
      return CheckFailure{CheckFailure::Kind::Write, file.relativePath, error};
  }
  return std::nullopt;
}

}  // namespace mendwell
