// The POSIX side of File.h: a file descriptor, pread and pwrite, fdatasync, and the page
// cache advice of Linux (posix_fadvise, sync_file_range).
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "fs/File.h"
#include "fs/posix/PosixFs.h"

namespace mendwell {

namespace posix {

// Must be called straight after the failed call, since a later library call may overwrite errno.
std::error_code LastError() { return {errno, std::generic_category()}; }

// An option the switches add no flag for keeps the plain behaviour. O_NONBLOCK has no effect on
// regular files; it keeps open from waiting for the other end of a pipe, so that AcceptOpened gets
// the chance to refuse it.
int OpenFlags(const OpenOptions& options) {
  int flags = O_CLOEXEC | O_NONBLOCK;  // a pipe never holds the caller
  switch (options.access) {
    case FileAccess::Read:
      flags |= O_RDONLY;
      break;
    case FileAccess::Write:
      flags |= O_WRONLY;
      break;
    case FileAccess::ReadWrite:
      flags |= O_RDWR;
      break;
  }
  switch (options.creation) {
    case FileCreation::OpenExisting:
      break;
    case FileCreation::CreateIfMissing:
      flags |= O_CREAT;
      break;
    case FileCreation::CreateOrTruncate:
      flags |= O_CREAT | O_TRUNC;
      break;
    case FileCreation::CreateNew:
      // With O_EXCL the open fails with EEXIST when the name is taken, even by a link that leads
      // nowhere.
      flags |= O_CREAT | O_EXCL;
      break;
  }
  // O_NOFOLLOW refuses a link at the last part of the path only; links in the folders above it are
  // still followed.
  if (options.links == LinkRule::NoFollow) flags |= O_NOFOLLOW;
  if (options.append) flags |= O_APPEND;
  return flags;
}

// These are upper limits: the process's umask takes bits away, so 0666 under a umask of 022
// becomes 0644. The mode counts only when the open creates the file.
mode_t NewFileMode(NewFileRights rights) {
  switch (rights) {
    case NewFileRights::OwnerOnly:
      return 0600;
    case NewFileRights::OthersRead:
      return 0644;
    case NewFileRights::Everyone:
      return 0666;
    case NewFileRights::Program:
      return 0777;
  }
  return 0600;
}

File AcceptOpened(int fd, const OpenOptions& options, std::error_code& error) {
  if (fd < 0) {
    error = LastError();
    return {};
  }
  File file = FileHandles::FileOf(fd);
  // The check asks the open descriptor, not the path, so it judges the very file that was opened
  // even if the name has been given to another one since.
  if (options.regularOnly) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      error = LastError();
      return {};
    }
    if (!S_ISREG(st.st_mode)) {
      error = std::make_error_code(std::errc::invalid_argument);
      return {};
    }
  }
  // 1 MiB: a reader announcing 1048576 bytes gets the read-ahead hint, one announcing 1048575 does
  // not. The result is ignored because the hint changes speed, never content.
  constexpr int64_t kWorthAHint = int64_t{1} << 20;
  if (options.sequentialBytes >= kWorthAHint) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return file;
}

// Whether a link can show up here depends on the caller's stat: one that follows links never
// reports S_ISLNK.
EntryInfo InfoOf(const struct stat& st) {
  EntryInfo info;
  if (S_ISREG(st.st_mode))
    info.kind = EntryKind::Regular;
  else if (S_ISDIR(st.st_mode))
    info.kind = EntryKind::Folder;
  else if (S_ISLNK(st.st_mode))
    info.kind = EntryKind::Link;
  else
    info.kind = EntryKind::Other;
  // Only a regular file's st_size counts content bytes; for a folder or a link it means something
  // else, so 0 is given.
  info.size = info.kind == EntryKind::Regular ? static_cast<int64_t>(st.st_size) : 0;
  // The mask drops the type bits and keeps the permission, set-id and sticky bits: 0100644 becomes
  // 0644. SetAttributes can take the value back as it is.
  info.attributes = {static_cast<uint32_t>(st.st_mode & 07777)};
  return info;
}

}  // namespace posix

namespace {

// The handle is as wide as a pointer, but FileOf fills it from an int, so narrowing it loses
// nothing.
int Fd(intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

File File::Open(const std::string& path, const OpenOptions& options, std::error_code& error) {
  // The mode goes along with every open; the system reads it only when the flags hold O_CREAT.
  const int fd =
      ::open(path.c_str(), posix::OpenFlags(options), posix::NewFileMode(options.rights));
  return posix::AcceptOpened(fd, options, error);
}

File File::OpenTemporary(std::error_code& error) {
  // The C library's own temporary file (unnamed where the system allows), as a descriptor.
  std::FILE* temporary = std::tmpfile();
  if (!temporary) {
    error = posix::LastError();
    return {};
  }
  // The duplicate refers to the same open file, so the file outlives the fclose below, which
  // closes only the stream's own descriptor.
  const int fd = ::fcntl(::fileno(temporary), F_DUPFD_CLOEXEC, 0);
  // Taken before fclose, which may change errno.
  if (fd < 0) error = posix::LastError();
  std::fclose(temporary);
  return fd < 0 ? File() : FileHandles::FileOf(fd);
}

// Forgetting the handle makes a second Close do nothing. Otherwise it could close an unrelated
// file that has been given the same descriptor number since.
void File::Close() {
  if (handle != kNoHandle) ::close(Fd(handle));
  handle = kNoHandle;
}

// All or nothing: pread may return less than asked, so the loop goes on from where it stopped.
// Asking for 20 bytes at offset 90 of a 100-byte file gets 10, then 0, and returns false with
// those 10 bytes already in data. The end of the file leaves error untouched, which tells it apart
// from a failed read.
bool File::ReadAt(int64_t offset, char* data, size_t size, std::error_code& error) const {
  while (size > 0) {
    const ssize_t got = ::pread(Fd(handle), data, size, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = posix::LastError();
      return false;
    }
    if (got == 0) return false;  // the file ended before the bytes asked for
    data += got;
    size -= static_cast<size_t>(got);
    offset += got;
  }
  return true;
}

// Unlike ReadAt, reaching the end is a success with a smaller count: 20 bytes asked for at offset
// 90 of a 100-byte file give 10, and an offset at or past the end gives 0.
std::optional<size_t> File::ReadUpTo(int64_t offset, char* data, size_t size,
                                     std::error_code& error) const {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(Fd(handle), data + done, size - done, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = posix::LastError();
      return std::nullopt;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
    offset += got;
  }
  return done;
}

// Reads until pread returns 0 instead of trusting the file's size, so it also works for files that
// report size 0 yet have content, as those in /proc do. After a failure text holds what was read
// up to then.
bool File::ReadToEnd(std::string& text, std::error_code& error) const {
  text.clear();
  char buffer[16384];
  for (int64_t at = 0;;) {
    const ssize_t got = ::pread(Fd(handle), buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = posix::LastError();
      return false;
    }
    if (got == 0) return true;
    text.append(buffer, static_cast<size_t>(got));
    at += got;
  }
}

// One successful pwrite, which may take fewer bytes than offered; the caller must go on from the
// returned count, as WriteAt does. Size must be above 0, because a result of 0 is reported as a
// full disk.
std::optional<size_t> File::WriteSomeAt(int64_t offset, const char* data, size_t size,
                                        std::error_code& error) const {
  for (;;) {
    const ssize_t written = ::pwrite(Fd(handle), data, size, offset);
    if (written < 0 && errno == EINTR) continue;
    if (written > 0) return static_cast<size_t>(written);
    error = written == 0 ? std::make_error_code(std::errc::no_space_on_device)  // nothing fits
                         : posix::LastError();
    return std::nullopt;
  }
}

// After a failure the bytes before the failing step are already in the file; nothing is rolled
// back.
bool File::WriteAt(int64_t offset, const char* data, size_t size, std::error_code& error) const {
  while (size > 0) {
    const std::optional<size_t> written = WriteSomeAt(offset, data, size, error);
    if (!written) return false;
    data += *written;
    size -= *written;
    offset += static_cast<int64_t>(*written);
  }
  return true;
}

bool File::WriteAt(int64_t offset, std::span<const ByteSpan> parts, std::error_code& error) const {
  // The parts as the system's entries, which the loop advances past what was written.
  thread_local std::vector<iovec> entries;
  // The vector belongs to the thread and keeps its capacity between calls, so only the old entries
  // have to go. Empty parts are left out below: if only such entries remained, pwritev would
  // return 0 and look like a full disk.
  entries.clear();
  for (const ByteSpan& part : parts)
    if (part.size > 0) entries.push_back({const_cast<char*>(part.data), part.size});
  size_t first = 0;
  while (first < entries.size()) {
    // The system refuses more than IOV_MAX entries in one call. With a limit of 1024, 1500 parts
    // go out as 1024 and then 476.
    const int count = static_cast<int>(std::min<size_t>(entries.size() - first, IOV_MAX));
    const ssize_t written = ::pwritev(Fd(handle), entries.data() + first, count, offset);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      error = posix::LastError();
      return false;
    }
    if (written == 0) {
      error = std::make_error_code(std::errc::no_space_on_device);  // nothing more fits
      return false;
    }
    offset += written;
    // Past the entries written whole, into the one written in part.
    for (auto left = static_cast<size_t>(written); left > 0;) {
      // With parts of 100 and 50 bytes and 120 written, the first step takes 100 and moves first
      // on; the second takes 20 and leaves an entry of 30 bytes starting 20 further in.
      iovec& entry = entries[first];
      const size_t step = std::min(left, entry.iov_len);
      entry.iov_base = static_cast<char*>(entry.iov_base) + step;
      entry.iov_len -= step;
      left -= step;
      if (entry.iov_len == 0) ++first;
    }
  }
  return true;
}

// A single write with its raw result: -1 on failure with the reason in errno, or a count that may
// be below size. There is no offset, so the bytes land at the end only when the file was opened
// with append.
int64_t File::Append(const char* data, size_t size) const {
  return static_cast<int64_t>(::write(Fd(handle), data, size));
}

// A length beyond the current end extends the file, and the added range reads as zeros.
bool File::Truncate(int64_t length, std::error_code& error) const {
  if (::ftruncate(Fd(handle), static_cast<off_t>(length)) == 0) return true;
  error = posix::LastError();
  return false;
}

std::optional<int64_t> File::Size(std::error_code& error) const {
  struct stat st {};
  if (::fstat(Fd(handle), &st) == 0) return static_cast<int64_t>(st.st_size);
  error = posix::LastError();
  return std::nullopt;
}

// An inode number is unique only within its device, so both are needed. IdentityOf builds the same
// pair from a path, which makes the two comparable.
std::optional<FileIdentity> File::Identity() const {
  struct stat st {};
  if (::fstat(Fd(handle), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

bool File::SetAttributes(FileAttributes attributes, std::error_code& error) const {
  if (::fchmod(Fd(handle), static_cast<mode_t>(attributes.value)) == 0) return true;
  error = posix::LastError();
  return false;
}

// fdatasync writes the data and the metadata needed to read it back, such as a new size, but may
// leave out the times. A new file's name becomes durable through Folder::Sync.
bool File::SyncData(std::error_code& error) const {
  if (::fdatasync(Fd(handle)) == 0) return true;
  error = posix::LastError();
  return false;
}

// Starts writing the range's changed pages without waiting for them to finish. The result is
// dropped, as a failure here only means that nothing was started early.
void File::StartWriteback(int64_t offset, int64_t length) const {
  ::sync_file_range(Fd(handle), offset, length, SYNC_FILE_RANGE_WRITE);
}

// The three flags wait for writes under way, start the remaining ones and wait for those too. This
// is no replacement for SyncData: neither metadata nor the drive's own cache is flushed.
bool File::AwaitWriteback(int64_t offset, int64_t length) const {
  return ::sync_file_range(
             Fd(handle), offset, length,
             SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) == 0;
}

// The system drops only pages already written out, so changed pages stay cached unless
// AwaitWriteback has gone over the range first.
void File::DropFromCache(int64_t offset, int64_t length) const {
  ::posix_fadvise(Fd(handle), offset, length, POSIX_FADV_DONTNEED);
}

}  // namespace mendwell
