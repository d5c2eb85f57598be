/*
 * Opens a child folder or a regular file without following a link at its last name, holds the
 * descriptor in a UniqueFd that closes it, and moves whole buffers through descriptors. Both file
 * opens go through AcceptRegular, which hands on only a regular file. The read and write loops
 * carry on after a partial transfer and retry after a signal.
 */
#include "fs/NoFollowFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace mendwell {

UniqueFd::~UniqueFd() {
  if (fd >= 0) ::close(fd);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd >= 0) ::close(fd);
    // Release empties other, so a single object is left to close the descriptor.
    fd = other.Release();
  }
  return *this;
}

int UniqueFd::Release() {
  const int released = fd;
  fd = -1;
  return released;
}

UniqueFd OpenRealFolderAt(const std::string& parent, const char* name, bool create) {
  UniqueFd parentFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parentFd.Valid()) return {};
  // EEXIST may also mean a link or a file at that name; the openat below refuses those.
  if (create && ::mkdirat(parentFd.Get(), name, 0777) != 0 && errno != EEXIST) return {};
  // O_NOFOLLOW with O_DIRECTORY refuses a link, even one that leads to a folder.
  return UniqueFd(::openat(parentFd.Get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

namespace {

UniqueFd AcceptRegular(UniqueFd fd) {
  struct stat st {};
  if (!fd.Valid()) return {};
  // Asks about the open descriptor, not the name, so a rename in between cannot change which file
  // is checked.
  if (::fstat(fd.Get(), &st) != 0) return {};
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return {};
  }
  return fd;
}

// Without O_NONBLOCK, opening a pipe to read would wait for a writer before AcceptRegular could
// refuse it.
constexpr int kNoFollowFlags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

}  // namespace

UniqueFd OpenRegularFileAt(int dirFd, const char* name, int flags, mode_t mode) {
  return AcceptRegular(UniqueFd(::openat(dirFd, name, flags | kNoFollowFlags, mode)));
}

UniqueFd OpenRegularFile(const std::string& path, int flags, mode_t mode) {
  return AcceptRegular(UniqueFd(::open(path.c_str(), flags | kNoFollowFlags, mode)));
}

bool WriteAllAt(int fd, const char* data, size_t size, int64_t offset) {
  while (size > 0) {
    const ssize_t written = ::pwrite(fd, data, size, offset);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // pwrite sets no errno when it returns 0, so without this the caller would see a stale code.
      if (written == 0) errno = ENOSPC;
      return false;
    }
    // After 300 of 1000 bytes written at offset 50, 700 remain for offset 350.
    data += written;
    size -= static_cast<size_t>(written);
    offset += written;
  }
  return true;
}

void AdviseSequentialRead(int fd, int64_t bytes) {
  constexpr int64_t kWorthAHint = int64_t{1} << 20;
  if (bytes >= kWorthAHint) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

bool ReadAllAt(int fd, char* data, size_t size, int64_t offset) {
  while (size > 0) {
    const ssize_t got = ::pread(fd, data, size, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = EIO;  // the file ended before the bytes asked for
      return false;
    }
    data += got;
    size -= static_cast<size_t>(got);
    offset += got;
  }
  return true;
}

// Unlike pread, read moves the descriptor's position, so a second call would start at the end and
// give an empty text. On a failure, text keeps what was read before it.
bool ReadWholeFile(int fd, std::string& text) {
  text.clear();
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    text.append(buffer, static_cast<size_t>(got));
  }
}

bool SyncFolder(const std::string& path) {
  UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return folder.Valid() && ::fsync(folder.Get()) == 0;
}

}  // namespace mendwell
