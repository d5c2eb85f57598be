#include "repair/RepairUse.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "fs/FolderCursor.h"

namespace mendwell {

namespace {

// A file must be writable; a folder writable and enterable.
bool CanWriteAt(const std::string& path, int access, std::error_code& error) {
  if (::faccessat(AT_FDCWD, path.c_str(), access, AT_EACCESS) == 0) return true;
  error = {errno, std::generic_category()};
  return false;
}

// A file the repair writes in place: writable, or read-only but owned (the repair lifts
// its read-only bit). Looked up inside its open folder: most files share one with the
// file before them.
bool CanWriteFile(FolderCursor& folders, const std::string& path, std::error_code& error) {
  const char* name = nullptr;
  const int folder = folders.Enter(path, name);
  if (folder < 0) {
    error = {errno, std::generic_category()};
    return false;
  }
  if (::faccessat(folder, name, W_OK, AT_EACCESS) == 0) return true;
  error = {errno, std::generic_category()};
  struct stat st {};
  return error.value() == EACCES && ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         st.st_uid == ::geteuid();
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
  FolderCursor folders;
  for (const InstalledFile& file : verdict.files) {
    if (file.kind == InstalledFile::Kind::Other)
      return CheckFailure{
          CheckFailure::Kind::NotAFile, file.relativePath,
          file.folder ? std::make_error_code(std::errc::is_a_directory) : std::error_code()};
    if (!RepairChanges(file, verdict)) continue;
    std::error_code error;
    if (file.kind == InstalledFile::Kind::Regular) {
      if (!CanWriteFile(folders, verdict.FullPath(file), error))
        return CheckFailure{CheckFailure::Kind::Write, file.relativePath, error};
      continue;
    }
    // The path is created or replaced: the nearest folder that exists must take it.
    std::filesystem::path folder = std::filesystem::path(verdict.FullPath(file)).parent_path();
    std::error_code ec;
    while (!std::filesystem::exists(std::filesystem::symlink_status(folder, ec)) &&
           folder.has_relative_path())
      folder = folder.parent_path();
    if (!std::filesystem::is_directory(folder, ec))
      return CheckFailure{CheckFailure::Kind::NotAFile, file.relativePath,
                          std::make_error_code(std::errc::not_a_directory)};
    if (!CanWriteAt(folder.string(), W_OK | X_OK, error))
      return CheckFailure{CheckFailure::Kind::Write, file.relativePath, error};
  }
  return std::nullopt;
}

}  // namespace mendwell
