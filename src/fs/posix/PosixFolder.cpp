// The POSIX side of Folder.h: a folder's descriptor and the *at calls relative to it, and
// readdir over a duplicate of it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fs/Folder.h"
#include "fs/posix/PosixFs.h"

namespace mendwell {

namespace {

#ifdef O_PATH
// An O_PATH descriptor needs no read permission on the folder and serves as the base of the *at
// calls, but fsync and readdir fail on it. Sync and FolderReader therefore need a folder from one
// of the other opens.
constexpr int kLookupFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;  // for lookups only
#else
constexpr int kLookupFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
// O_NOFOLLOW with O_DIRECTORY refuses a link, even one that leads to a folder.
constexpr int kRealFolderFlags = kFolderFlags | O_NOFOLLOW;

// Every open of a folder ends here, so errno must still be that of the open call when this runs.
Folder Opened(int fd, std::string path, std::error_code& error) {
  if (fd < 0) {
    error = posix::LastError();
    return {};
  }
  return FileHandles::FolderOf(fd, std::move(path));
}

// Adds a slash only where one is missing: "/" and "usr" give "/usr", "/data" and "usr" give
// "/data/usr", and an empty folder gives "usr" alone.
std::string Inside(const std::string& folder, const char* name) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  return path += name;
}

}  // namespace

Folder::~Folder() {
  if (handle != kNoHandle) ::close(static_cast<int>(handle));
}

Folder::Folder(Folder&& other) noexcept : handle(other.handle), path(std::move(other.path)) {
  // Each descriptor has one owner; without this the destructor of other would close the one just
  // taken over.
  other.handle = kNoHandle;
}

Folder& Folder::operator=(Folder&& other) noexcept {
  // Assigning a folder to itself would otherwise close the descriptor it is about to keep.
  if (this != &other) {
    if (handle != kNoHandle) ::close(static_cast<int>(handle));
    handle = other.handle;
    path = std::move(other.path);
    other.handle = kNoHandle;
  }
  return *this;
}

Folder Folder::Open(const std::string& path, std::error_code& error) {
  return Opened(::open(path.c_str(), kFolderFlags), path, error);
}

Folder Folder::OpenForLookups(const std::string& path, std::error_code& error) {
  return Opened(::open(path.c_str(), kLookupFlags), path, error);
}

// Links in parent are followed, but name itself must be a real folder.
Folder Folder::OpenReal(const std::string& parent, const char* name, bool create,
                        std::error_code& error) {
  const Folder parentFolder = Open(parent, error);
  if (!parentFolder.IsOpen()) return {};
  const int parentFd = FileHandles::Fd(parentFolder);
  // EEXIST is no failure here, whether the entry is old or another process has just made it. The
  // openat below then decides: a file or a link under that name is refused.
  if (create && ::mkdirat(parentFd, name, 0777) != 0 && errno != EEXIST) {
    error = posix::LastError();
    return {};
  }
  return Opened(::openat(parentFd, name, kRealFolderFlags), Inside(parent, name), error);
}

// The name is looked up from the descriptor, so the right folder is used even after it was
// renamed; the stored path keeps the old text.
Folder Folder::OpenFolder(const char* name, std::error_code& error) const {
  return Opened(::openat(static_cast<int>(handle), name, kRealFolderFlags), Inside(path, name),
                error);
}

File Folder::OpenFile(const char* name, const OpenOptions& options, std::error_code& error) const {
  const int fd = ::openat(static_cast<int>(handle), name, posix::OpenFlags(options),
                          posix::NewFileMode(options.rights));
  return posix::AcceptOpened(fd, options, error);
}

// A link that leads nowhere is found with NoFollow, while following it fails with ENOENT.
std::optional<EntryInfo> Folder::LookUp(const char* name, LinkRule links,
                                        std::error_code& error) const {
  struct stat st {};
  const int flags = links == LinkRule::NoFollow ? AT_SYMLINK_NOFOLLOW : 0;
  if (::fstatat(static_cast<int>(handle), name, &st, flags) != 0) {
    error = posix::LastError();
    return std::nullopt;
  }
  return posix::InfoOf(st);
}

// AT_EACCESS tests the effective user, the one that real opens are checked against, instead of the
// real user.
bool Folder::MayWrite(const char* name, std::error_code& error) const {
  const int fd = static_cast<int>(handle);
  if (::faccessat(fd, name, W_OK, AT_EACCESS) == 0) return true;
  error = posix::LastError();
  // The owner may give itself the write bit.
  struct stat st {};
  // Only a refusal for missing permission can be cured by a chmod; a read-only file system gives
  // EROFS and stays false. When the owner rule makes the result true, error still holds EACCES, so
  // callers must go by the result.
  return error.value() == EACCES && ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         st.st_uid == ::geteuid();
}

// Without AT_REMOVEDIR unlinkat refuses folders, and a link is removed itself, not its target.
bool Folder::RemoveFile(const char* name, std::error_code& error) const {
  if (::unlinkat(static_cast<int>(handle), name, 0) == 0) return true;
  error = posix::LastError();
  return false;
}

// An existing file at to is replaced in one step: a reader sees the old file or the new one, never
// a gap.
bool Folder::Rename(const char* from, const char* to, std::error_code& error) const {
  const int fd = static_cast<int>(handle);
  if (::renameat(fd, from, fd, to) == 0) return true;
  error = posix::LastError();
  return false;
}

// Makes creations, renames and removals in this folder durable; the content of the files needs its
// own SyncData.
bool Folder::Sync(std::error_code& error) const {
  if (::fsync(static_cast<int>(handle)) == 0) return true;
  error = posix::LastError();
  return false;
}

FolderReader::FolderReader(const Folder& folder) {
  // readdir takes over the descriptor it reads; the folder keeps its own.
  const int fd = folder.IsOpen() ? ::fcntl(FileHandles::Fd(folder), F_DUPFD_CLOEXEC, 0) : -1;
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return;
  }
  // Read from the start: a duplicate shares the position of the folder's descriptor.
  ::rewinddir(dir);
  // From here the stream owns the duplicate, and closedir in the destructor closes both.
  stream = dir;
}

FolderReader::~FolderReader() {
  if (stream) ::closedir(static_cast<DIR*>(stream));
}

// Returns false at the end and also on a read error, so the caller cannot tell the two apart.
bool FolderReader::Next(FolderEntry& entry) {
  if (!stream) return false;
  while (const dirent* found = ::readdir(static_cast<DIR*>(stream))) {
    const char* name = found->d_name;
    // Skips exactly "." and "..". A name such as "..a" fails the test for the end at its third
    // character and is returned, marked hidden.
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    entry.name = name;
    // The type is that of the entry itself, so a link to a folder does not count as a folder.
    entry.isFolder = found->d_type == DT_DIR;
    entry.hidden = name[0] == '.';
    return true;
  }
  return false;
}

}  // namespace mendwell
