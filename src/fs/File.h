// An open file, read and written at explicit offsets (never through a shared file
// position), and what the repair asks of the system about it: its length, durable syncs,
// advice on its pages. One class for every platform, each implementing it in its own
// folder (fs/posix/, fs/windows/); the handle stays inside. No operation throws; a
// failure shows in the result and in error (see FileError.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include "fs/Entry.h"
#include "fs/FileAttributes.h"

namespace mendwell {

enum class FileAccess : uint8_t { Read, Write, ReadWrite };

enum class FileCreation : uint8_t {
  OpenExisting,
  CreateIfMissing,
  CreateOrTruncate,
  CreateNew,  // refused (an error of std::errc::file_exists) when anything is at the path
};

// The rights a file gets when an open creates it (on POSIX less the umask: 0600, 0644,
// 0666, 0777). Windows gives a new file what its folder passes on and ignores them.
enum class NewFileRights : uint8_t { OwnerOnly, OthersRead, Everyone, Program };

struct OpenOptions {
  FileAccess access = FileAccess::Read;
  FileCreation creation = FileCreation::OpenExisting;
  LinkRule links = LinkRule::NoFollow;  // a link at the path's end: refused (LinkInTheWay)
  bool regularOnly = true;  // anything but a regular file refused (NotAFile); costs a lookup
  bool append = false;      // every write goes to the end of the file
  // Bytes that will be read in sequence: from 1 MiB, when the system's read-ahead matters,
  // the system is told so (posix_fadvise after the open; FILE_FLAG_SEQUENTIAL_SCAN on
  // Windows). A small read gains nothing from the extra call.
  int64_t sequentialBytes = 0;
  NewFileRights rights = NewFileRights::Everyone;
};

// Bytes to write, in place in the caller's memory.
struct ByteSpan {
  const char* data = nullptr;
  size_t size = 0;
};

// Each platform's own access to the handles, in its folder.
struct FileHandles;

class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens path; links in its folders are followed, one at its end as options say. An open
  // never waits on a pipe or a device.
  static File Open(const std::string& path, const OpenOptions& options, std::error_code& error);

  // A new file for reading and writing that no name leads to, gone once closed: in the
  // system's folder for temporary files (the user's temporary folder on Windows, never a
  // drive's root).
  static File OpenTemporary(std::error_code& error);

  bool IsOpen() const { return handle != kNoHandle; }
  void Close();

  // Reads exactly size bytes at offset. False on a failure (error set) or when the file
  // ends first (error clear).
  bool ReadAt(int64_t offset, char* data, size_t size, std::error_code& error) const;
  // Reads up to size bytes at offset: the bytes read, fewer only where the file ends.
  std::optional<size_t> ReadUpTo(int64_t offset, char* data, size_t size,
                                 std::error_code& error) const;
  // Reads everything from the file's start to its end into text.
  bool ReadToEnd(std::string& text, std::error_code& error) const;
  // Writes all size bytes at offset; false on any failure (a full disk: DiskFull).
  bool WriteAt(int64_t offset, const char* data, size_t size, std::error_code& error) const;
  // One write of the system at offset: the bytes it took (at least one), none on a failure
  // (a full disk: DiskFull).
  std::optional<size_t> WriteSomeAt(int64_t offset, const char* data, size_t size,
                                    std::error_code& error) const;
  // Writes the parts one after the other from offset: one gathered write where the
  // platform has one (pwritev), the parts' bytes never copied.
  bool WriteAt(int64_t offset, std::span<const ByteSpan> parts, std::error_code& error) const;
  // One write at the end of a file opened to append: the bytes written, -1 on a failure.
  int64_t Append(const char* data, size_t size) const;
  // Truncates or extends the file to length bytes.
  bool Truncate(int64_t length, std::error_code& error) const;

  // The file's length in bytes.
  std::optional<int64_t> Size(std::error_code& error) const;
  std::optional<FileIdentity> Identity() const;
  bool SetAttributes(FileAttributes attributes, std::error_code& error) const;

  // Makes the file's bytes and length durable (fdatasync; FlushFileBuffers on Windows).
  bool SyncData(std::error_code& error) const;

  // Advice on the file's pages in the system's cache; none changes a byte or fails. POSIX
  // (Linux) has each; Windows has no counterpart for any and does nothing.
  // Starts writing [offset, offset + length) to the disk without waiting.
  void StartWriteback(int64_t offset, int64_t length) const;
  // Writes [offset, offset + length) to the disk and waits until it is there; false when
  // that cannot be done (then the range must stay cached).
  bool AwaitWriteback(int64_t offset, int64_t length) const;
  // Lets go of the cached pages of [offset, offset + length) that the disk holds; a length
  // of 0 runs to the end of the file.
  void DropFromCache(int64_t offset, int64_t length) const;

 private:
  friend struct FileHandles;
  static constexpr intptr_t kNoHandle = -1;  // no file descriptor; INVALID_HANDLE_VALUE
  explicit File(intptr_t handle) : handle(handle) {}
  intptr_t handle = kNoHandle;
};

}  // namespace mendwell
