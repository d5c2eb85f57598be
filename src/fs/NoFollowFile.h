// File descriptors and whole-buffer reads and writes for code that must never be led
// through a link: the backup folder is opened only when it is a real folder, and files
// are opened without following a link in their last path component. POSIX only; no
// operation throws, and a failure keeps errno for the caller.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fs/PathText.h"

namespace mendwell {

// A file descriptor closed when it goes out of scope.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : fd(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const { return fd; }
  bool Valid() const { return fd >= 0; }
  int Release();

 private:
  int fd = -1;
};

// Opens the folder `name` inside `parent` (the parent path itself may pass through
// links), creating it first when create is set. Refuses (invalid result) a link or
// anything else that is not a real folder at that name.
UniqueFd OpenRealFolderAt(const std::string& parent, const char* name, bool create);
// Opens `name` inside dirFd with the given flags plus O_NOFOLLOW, O_CLOEXEC and
// O_NONBLOCK (a pipe never holds the caller); only a regular file is accepted (errno
// EINVAL for anything else).
UniqueFd OpenRegularFileAt(int dirFd, const char* name, int flags, mode_t mode = 0600);
// The same for a path: links in its folders are followed, a link at its end is not.
UniqueFd OpenRegularFile(const std::string& path, int flags, mode_t mode = 0600);

// Writes all size bytes at offset; false on any failure (a full disk included).
bool WriteAllAt(int fd, const char* data, size_t size, int64_t offset);
// Reads exactly size bytes at offset; false on a failure or when the file ends first.
bool ReadAllAt(int fd, char* data, size_t size, int64_t offset);
// Reads from fd's position to its end into text; false (errno kept) on a failure.
bool ReadWholeFile(int fd, std::string& text);
// Tells the kernel that fd will be read in sequence, when the read (bytes long) is large
// enough for its read-ahead to matter; a small read gains nothing from the extra call.
void AdviseSequentialRead(int fd, int64_t bytes);
// Makes a folder's entries durable (fsync of the folder); false when it cannot.
bool SyncFolder(const std::string& path);

}  // namespace mendwell
