// The Windows side of File.h: a file handle of CreateFileW, ReadFile and WriteFile at the
// offsets an OVERLAPPED names (the handle's own position is never relied on), and
// FlushFileBuffers. Windows has no counterpart of Linux's page cache advice
// (sync_file_range, posix_fadvise DONTNEED): starting a writeback and dropping cached pages
// do nothing, and waiting for a range's writeback flushes the whole file.
#include <algorithm>
#include <cerrno>

#include "fs/File.h"
#include "fs/windows/WindowsFs.h"

namespace mendwell {

namespace windows {

namespace {

DWORD AccessOf(const OpenOptions& options) {
  DWORD access = FILE_READ_ATTRIBUTES | SYNCHRONIZE;
  if (options.access != FileAccess::Write) access |= GENERIC_READ;
  if (options.access != FileAccess::Read)
    access |=
        options.append ? FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES | FILE_WRITE_EA : GENERIC_WRITE;
  return access;
}

DWORD DispositionOf(FileCreation creation) {
  switch (creation) {
    case FileCreation::OpenExisting:
      return OPEN_EXISTING;
    case FileCreation::CreateIfMissing:
    case FileCreation::CreateOrTruncate:  // truncated once open: CREATE_ALWAYS would also
                                          // replace the attributes and refuse hidden files
      return OPEN_ALWAYS;
    case FileCreation::CreateNew:
      return CREATE_NEW;
  }
  return OPEN_EXISTING;
}

OVERLAPPED At(int64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  return at;
}

// One read of the system at offset: the bytes read, 0 at the end of the file.
std::optional<size_t> ReadOnce(HANDLE handle, int64_t offset, char* data, size_t size,
                               std::error_code& error) {
  OVERLAPPED at = At(offset);
  DWORD got = 0;
  const DWORD asked = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
  if (::ReadFile(handle, data, asked, &got, &at)) return got;
  const DWORD code = ::GetLastError();
  if (code == ERROR_HANDLE_EOF) return 0;
  error = ErrorOf(code);
  return std::nullopt;
}

}  // namespace

File OpenFile(const std::string& path, const OpenOptions& options, std::error_code& error) {
  const std::wstring wide = WidePath(path);
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  if (options.links == LinkRule::NoFollow) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  constexpr int64_t kWorthAHint = int64_t{1} << 20;
  if (options.sequentialBytes >= kWorthAHint) flags |= FILE_FLAG_SEQUENTIAL_SCAN;
  // Others may read, write, rename and delete it while it is open, as on POSIX.
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE handle = ::CreateFileW(wide.c_str(), AccessOf(options), kShareAll, nullptr,
                                DispositionOf(options.creation), flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    // A folder cannot be opened as a file: say so as POSIX does.
    if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY))
      error = std::make_error_code(options.access == FileAccess::Read && options.regularOnly
                                       ? std::errc::invalid_argument
                                       : std::errc::is_a_directory);
    else
      error = ErrorAt(code, path);
    return {};
  }
  File file = FileHandles::FileOf(handle);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) {
    error = LastError();
    return {};
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (options.links == LinkRule::NoFollow &&
        (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) ||
         IsLinkTag(tag.ReparseTag))) {
      error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
      return {};
    }
  }
  if (options.regularOnly && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error = std::make_error_code(std::errc::invalid_argument);
    return {};
  }
  if (options.regularOnly && ::GetFileType(handle) != FILE_TYPE_DISK) {
    error = std::make_error_code(std::errc::invalid_argument);
    return {};
  }
  if (options.creation == FileCreation::CreateOrTruncate) {
    FILE_END_OF_FILE_INFO end{};
    if (!::SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end)) {
      error = LastError();
      return {};
    }
  }
  return file;
}

bool SetHandleAttributes(HANDLE handle, uint32_t attributes, std::error_code& error) {
  FILE_BASIC_INFO basic{};
  if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
    error = LastError();
    return false;
  }
  // The flags the repair keeps are replaced; the others (a folder's, a reparse point's) stay.
  DWORD value = (basic.FileAttributes & ~kKeptAttributes) | (attributes & kKeptAttributes);
  value &= ~DWORD{FILE_ATTRIBUTE_NORMAL};
  // 0 would mean "unchanged".
  basic.FileAttributes = value == 0 ? FILE_ATTRIBUTE_NORMAL : value;
  // Times of 0 stay as they are.
  basic.CreationTime.QuadPart = basic.LastAccessTime.QuadPart = 0;
  basic.LastWriteTime.QuadPart = basic.ChangeTime.QuadPart = 0;
  if (::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic)) return true;
  error = LastError();
  return false;
}

}  // namespace windows

namespace {

HANDLE H(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

File File::Open(const std::string& path, const OpenOptions& options, std::error_code& error) {
  return windows::OpenFile(path, options, error);
}

File File::OpenTemporary(std::error_code& error) {
  // In the user's temporary folder (never a drive's root, where msvcrt's tmpfile goes),
  // deleted by the system when the handle closes, however the process ends.
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  if (::GetTempPathW(MAX_PATH + 1, folder) == 0 ||
      ::GetTempFileNameW(folder, L"mw", 0, name) == 0) {
    error = windows::LastError();
    return {};
  }
  HANDLE handle = ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE | DELETE,
                                FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = windows::LastError();
    ::DeleteFileW(name);
    return {};
  }
  return FileHandles::FileOf(handle);
}

void File::Close() {
  if (handle != kNoHandle) ::CloseHandle(H(handle));
  handle = kNoHandle;
}

bool File::ReadAt(int64_t offset, char* data, size_t size, std::error_code& error) const {
  while (size > 0) {
    const std::optional<size_t> got = windows::ReadOnce(H(handle), offset, data, size, error);
    if (!got || *got == 0) return false;
    data += *got;
    size -= *got;
    offset += static_cast<int64_t>(*got);
  }
  return true;
}

std::optional<size_t> File::ReadUpTo(int64_t offset, char* data, size_t size,
                                     std::error_code& error) const {
  size_t done = 0;
  while (done < size) {
    const std::optional<size_t> got =
        windows::ReadOnce(H(handle), offset, data + done, size - done, error);
    if (!got) return std::nullopt;
    if (*got == 0) break;
    done += *got;
    offset += static_cast<int64_t>(*got);
  }
  return done;
}

bool File::ReadToEnd(std::string& text, std::error_code& error) const {
  text.clear();
  char buffer[16384];
  for (int64_t at = 0;;) {
    const std::optional<size_t> got =
        windows::ReadOnce(H(handle), at, buffer, sizeof buffer, error);
    if (!got) return false;
    if (*got == 0) return true;
    text.append(buffer, *got);
    at += static_cast<int64_t>(*got);
  }
}

std::optional<size_t> File::WriteSomeAt(int64_t offset, const char* data, size_t size,
                                        std::error_code& error) const {
  OVERLAPPED at = windows::At(offset);
  DWORD written = 0;
  const DWORD asked = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
  if (!::WriteFile(H(handle), data, asked, &written, &at)) {
    error = windows::LastError();
    return std::nullopt;
  }
  if (written == 0 && size > 0) {
    error = std::make_error_code(std::errc::no_space_on_device);  // nothing fits
    return std::nullopt;
  }
  return written;
}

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
  // Windows has no gathered write at an offset for ordinary files: one write per part.
  for (const ByteSpan& part : parts) {
    if (!WriteAt(offset, part.data, part.size, error)) return false;
    offset += static_cast<int64_t>(part.size);
  }
  return true;
}

int64_t File::Append(const char* data, size_t size) const {
  // Both offsets all ones: at the end of the file, whatever the handle's position.
  OVERLAPPED at{};
  at.Offset = at.OffsetHigh = 0xFFFFFFFFu;
  DWORD written = 0;
  if (!::WriteFile(H(handle), data, static_cast<DWORD>(size), &written, &at)) return -1;
  return written;
}

bool File::Truncate(int64_t length, std::error_code& error) const {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = length;
  if (::SetFileInformationByHandle(H(handle), FileEndOfFileInfo, &end, sizeof end)) return true;
  error = windows::LastError();
  return false;
}

std::optional<int64_t> File::Size(std::error_code& error) const {
  LARGE_INTEGER size{};
  if (::GetFileSizeEx(H(handle), &size)) return size.QuadPart;
  error = windows::LastError();
  return std::nullopt;
}

std::optional<FileIdentity> File::Identity() const {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(H(handle), &info)) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber,
                      (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

bool File::SetAttributes(FileAttributes attributes, std::error_code& error) const {
  // A handle of its own with the right to change attributes (a file opened to read has none).
  HANDLE own = ::ReOpenFile(H(handle), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
  if (own == INVALID_HANDLE_VALUE) {
    error = windows::LastError();
    return false;
  }
  const bool set = windows::SetHandleAttributes(own, attributes.value, error);
  ::CloseHandle(own);
  return set;
}

bool File::SyncData(std::error_code& error) const {
  if (::FlushFileBuffers(H(handle))) return true;
  DWORD code = ::GetLastError();
  if (code == ERROR_ACCESS_DENIED) {
    // A handle opened to read cannot flush: one of its own to write can, as fdatasync of a
    // descriptor opened to read does.
    HANDLE own = ::ReOpenFile(H(handle), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (own != INVALID_HANDLE_VALUE) {
      const bool flushed = ::FlushFileBuffers(own) != 0;
      code = flushed ? ERROR_SUCCESS : ::GetLastError();
      ::CloseHandle(own);
      if (flushed) return true;
    }
  }
  error = windows::ErrorOf(code);
  return false;
}

void File::StartWriteback(int64_t, int64_t) const {}

bool File::AwaitWriteback(int64_t, int64_t) const { return ::FlushFileBuffers(H(handle)) != 0; }

void File::DropFromCache(int64_t, int64_t) const {}

}  // namespace mendwell
