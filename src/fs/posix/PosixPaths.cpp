// The POSIX side of Paths.h and of FileHelpers.h's free space and copy: stat, chmod, unlink,
// mkdir, rmdir, readlink and symlink on whole paths, statvfs, the standard library's copy.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "fs/FileHelpers.h"
#include "fs/Folder.h"
#include "fs/PathText.h"
#include "fs/Paths.h"
#include "fs/posix/PosixFs.h"

namespace mendwell {

// For a link that leads nowhere, NoFollow describes the link while following gives none with
// ENOENT.
std::optional<EntryInfo> LookUp(const std::string& path, LinkRule links, std::error_code& error) {
  struct stat st {};
  const int result =
      links == LinkRule::NoFollow ? ::lstat(path.c_str(), &st) : ::stat(path.c_str(), &st);
  if (result != 0) {
    error = posix::LastError();
    return std::nullopt;
  }
  return posix::InfoOf(st);
}

// For callers that need no reason: a missing entry and a refused lookup look the same here.
std::optional<EntryInfo> LookUp(const std::string& path, LinkRule links) {
  std::error_code ignored;
  return LookUp(path, links, ignored);
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

bool SetAttributes(const std::string& path, FileAttributes attributes, std::error_code& error) {
  if (::chmod(path.c_str(), static_cast<mode_t>(attributes.value)) == 0) return true;
  error = posix::LastError();
  return false;
}

// Creating or removing an entry takes both the write and the search right on the folder, hence
// W_OK with X_OK. Unlike Folder::MayWrite, ownership alone is not enough.
bool MayWriteInFolder(const std::string& path, std::error_code& error) {
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return true;
  error = posix::LastError();
  return false;
}

bool RemoveFile(const std::string& path, std::error_code& error) {
  // unlink refuses folders, and removes a link rather than what it points to.
  if (::unlink(path.c_str()) == 0) return true;
  error = posix::LastError();
  return false;
}

// An existing folder gives false with EEXIST, so a caller that accepts one must check for that
// code. The umask narrows 0777.
bool MakeFolder(const std::string& path, std::error_code& error) {
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  error = posix::LastError();
  return false;
}

FolderRemoval RemoveEmptyFolder(const std::string& path) {
  if (::rmdir(path.c_str()) == 0) return FolderRemoval::Removed;
  const int error = errno;
  // POSIX lets a system report a folder with entries as ENOTEMPTY or EEXIST, so both count.
  // ENOTDIR covers a file and a link to a folder. Others, such as EACCES, mean a real failure.
  return error == ENOENT || error == ENOTEMPTY || error == EEXIST || error == ENOTDIR
             ? FolderRemoval::Kept
             : FolderRemoval::Failed;
}

bool SyncFolder(const std::string& path, std::error_code& error) {
  // Opened for reading rather than with OpenForLookups, whose descriptor may not allow fsync.
  const Folder folder = Folder::Open(path, error);
  return folder.IsOpen() && folder.Sync(error);
}

std::string ReadLink(const std::string& path) {
  std::string text(4096, '\0');
  const ssize_t length = ::readlink(path.c_str(), text.data(), text.size());
  // readlink adds no NUL and returns the length, so the buffer is cut to it: the text "../a"
  // leaves 4 of the 4096 characters. A result of -1, as for an entry that is no link, leaves an
  // empty string.
  text.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return text;
}

// The target is stored as text and need not exist. A relative one is later resolved from the
// link's own folder, not from the working folder.
bool MakeLink(const std::string& target, const std::string& path, std::error_code& error) {
  if (::symlink(target.c_str(), path.c_str()) == 0) return true;
  error = posix::LastError();
  return false;
}

// An existing destination is overwritten; a failure midway can leave it incomplete.
bool CopyFileOver(const std::string& source, const std::string& destination) {
  std::error_code ec;
  bool copied = std::filesystem::copy_file(PathOf(source), PathOf(destination),
                                           std::filesystem::copy_options::overwrite_existing, ec);
  return copied && !ec;
}

// A result of 0 stands for a full disk as well as for an unknown one.
uint64_t FreeSpaceOf(const std::string& folder) {
  if (folder.empty()) return 0;
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return 0;
  // f_bavail leaves out the blocks reserved for the superuser and counts in units of f_frsize:
  // 1000 blocks of 4096 bytes give 4096000. Both are widened before multiplying so that the
  // product cannot overflow 32 bits.
  return static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
}

}  // namespace mendwell
