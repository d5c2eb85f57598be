// The Windows side of Paths.h and of the free space of FileHelpers.h: attribute lookups,
// DeleteFileW, CreateDirectoryW, RemoveDirectoryW, symbolic links through their reparse
// data, GetDiskFreeSpaceExW, every path as UTF-16.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "fs/FileHelpers.h"
#include "fs/Folder.h"
#include "fs/PathText.h"
#include "fs/Paths.h"
#include "fs/windows/WindowsFs.h"

#include <winioctl.h>

#ifndef SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
#define SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE 0x2
#endif

namespace mendwell {

namespace windows {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

EntryInfo InfoOf(DWORD attributes, uint64_t size, bool link) {
  EntryInfo info;
  if (link)
    info.kind = EntryKind::Link;
  else if (attributes & FILE_ATTRIBUTE_DIRECTORY)
    info.kind = EntryKind::Folder;
  else if (attributes & FILE_ATTRIBUTE_DEVICE)
    info.kind = EntryKind::Other;
  else
    info.kind = EntryKind::Regular;
  info.size = info.kind == EntryKind::Regular ? static_cast<int64_t>(size) : 0;
  info.attributes = {attributes & kKeptAttributes};
  return info;
}

// The reparse tag of the reparse point at path (FindFirstFileW reports it).
DWORD ReparseTagOf(const std::wstring& path) {
  WIN32_FIND_DATAW data{};
  HANDLE find = ::FindFirstFileW(path.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return 0;
  ::FindClose(find);
  return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? data.dwReserved0 : 0;
}

// The reparse data of the link at path.
struct LinkData {
  ULONG tag;
  USHORT dataLength;
  USHORT reserved;
  USHORT substituteOffset;
  USHORT substituteLength;
  USHORT printOffset;
  USHORT printLength;
};

}  // namespace

std::optional<EntryInfo> LookUpPath(const std::string& path, LinkRule links,
                                    std::error_code& error) {
  const std::wstring wide = WidePath(path);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
    error = ErrorAt(::GetLastError(), path);
    return std::nullopt;
  }
  const uint64_t size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return InfoOf(data.dwFileAttributes, size, false);
  const bool link = IsLinkTag(ReparseTagOf(wide));
  if (!link || links == LinkRule::NoFollow) return InfoOf(data.dwFileAttributes, size, link);
  // Through the link: what its target is.
  HANDLE target = ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (target == INVALID_HANDLE_VALUE) {
    error = LastError();
    return std::nullopt;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = ::GetFileInformationByHandle(target, &info);
  if (!known) error = LastError();
  ::CloseHandle(target);
  if (!known) return std::nullopt;
  return InfoOf(info.dwFileAttributes & ~DWORD{FILE_ATTRIBUTE_REPARSE_POINT},
                (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow, false);
}

bool RemoveFileAt(const std::string& path, std::error_code& error) {
  const std::wstring wide = WidePath(path);
  if (::DeleteFileW(wide.c_str())) return true;
  const DWORD code = ::GetLastError();
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES) {
    // A link to a folder is removed as a folder is (the link itself, never its target).
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
        IsLinkTag(ReparseTagOf(wide)) && ::RemoveDirectoryW(wide.c_str()))
      return true;
    // A read-only file is removed as POSIX unlink removes it, whatever its own rights say.
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) && (attributes & FILE_ATTRIBUTE_READONLY) &&
        ::SetFileAttributesW(wide.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY})) {
      if (::DeleteFileW(wide.c_str())) return true;
      ::SetFileAttributesW(wide.c_str(), attributes);
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      error = std::make_error_code(std::errc::is_a_directory);
      return false;
    }
  }
  error = ErrorOf(code);
  return false;
}

}  // namespace windows

std::optional<EntryInfo> LookUp(const std::string& path, LinkRule links, std::error_code& error) {
  return windows::LookUpPath(path, links, error);
}

std::optional<EntryInfo> LookUp(const std::string& path, LinkRule links) {
  std::error_code ignored;
  return LookUp(path, links, ignored);
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  HANDLE handle =
      ::CreateFileW(windows::WidePath(path).c_str(), FILE_READ_ATTRIBUTES, windows::kShareAll,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = ::GetFileInformationByHandle(handle, &info);
  ::CloseHandle(handle);
  if (!known) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber,
                      (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

bool SetAttributes(const std::string& path, FileAttributes attributes, std::error_code& error) {
  HANDLE handle = ::CreateFileW(windows::WidePath(path).c_str(),
                                FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, windows::kShareAll,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = windows::LastError();
    return false;
  }
  const bool set = windows::SetHandleAttributes(handle, attributes.value, error);
  ::CloseHandle(handle);
  return set;
}

bool MayWriteInFolder(const std::string& path, std::error_code& error) {
  // The open asks the folder's access list for the rights to add files and folders.
  HANDLE handle = ::CreateFileW(
      windows::WidePath(path).c_str(), FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | SYNCHRONIZE,
      windows::kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = windows::LastError();
    return false;
  }
  ::CloseHandle(handle);
  return true;
}

bool RemoveFile(const std::string& path, std::error_code& error) {
  return windows::RemoveFileAt(path, error);
}

bool MakeFolder(const std::string& path, std::error_code& error) {
  if (::CreateDirectoryW(windows::WidePath(path).c_str(), nullptr)) return true;
  error = windows::LastError();
  return false;
}

FolderRemoval RemoveEmptyFolder(const std::string& path) {
  const std::wstring wide = windows::WidePath(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  // RemoveDirectoryW would remove a link to a folder: that is no empty folder.
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return FolderRemoval::Kept;
  if (::RemoveDirectoryW(wide.c_str())) return FolderRemoval::Removed;
  const DWORD code = ::GetLastError();
  return code == ERROR_DIR_NOT_EMPTY || code == ERROR_FILE_NOT_FOUND ||
                 code == ERROR_PATH_NOT_FOUND || code == ERROR_DIRECTORY
             ? FolderRemoval::Kept
             : FolderRemoval::Failed;
}

bool SyncFolder(const std::string& path, std::error_code& error) {
  const Folder folder = Folder::Open(path, error);
  return folder.IsOpen() && folder.Sync(error);
}

std::string ReadLink(const std::string& path) {
  HANDLE handle = ::CreateFileW(windows::WidePath(path).c_str(), FILE_READ_ATTRIBUTES,
                                windows::kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  std::vector<char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD got = 0;
  const bool read = ::DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                                      static_cast<DWORD>(buffer.size()), &got, nullptr);
  ::CloseHandle(handle);
  if (!read || got < sizeof(windows::LinkData)) return {};
  windows::LinkData head{};
  std::memcpy(&head, buffer.data(), sizeof head);
  // The names follow the head: a symbolic link has its flags before them, a junction not.
  size_t names = sizeof head;
  if (head.tag == IO_REPARSE_TAG_SYMLINK)
    names += sizeof(ULONG);
  else if (head.tag != IO_REPARSE_TAG_MOUNT_POINT)
    return {};
  const bool print = head.printLength > 0;
  const size_t offset = names + (print ? head.printOffset : head.substituteOffset);
  const size_t length = print ? head.printLength : head.substituteLength;
  if (offset + length > got) return {};
  std::wstring text(length / sizeof(wchar_t), L'\0');
  std::memcpy(text.data(), buffer.data() + offset, text.size() * sizeof(wchar_t));
  if (!print && text.rfind(L"\\??\\", 0) == 0) text.erase(0, 4);
  return windows::Utf8(text);
}

bool MakeLink(const std::string& target, const std::string& path, std::error_code& error) {
  const std::wstring link = windows::WidePath(path);
  const std::wstring text = windows::WidePath(target);
  // A link to a folder must say so when it is made: the target is looked at from the link's
  // folder.
  const std::filesystem::path targetPath = PathOf(target);
  const std::filesystem::path seen =
      targetPath.is_absolute() ? targetPath : PathOf(path).parent_path() / targetPath;
  const DWORD attributes = ::GetFileAttributesW(seen.c_str());
  DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
  // Systems before developer mode know no such flag.
  const bool made =
      ::CreateSymbolicLinkW(link.c_str(), text.c_str(), flags) ||
      (::GetLastError() == ERROR_INVALID_PARAMETER &&
       ::CreateSymbolicLinkW(link.c_str(), text.c_str(),
                             flags & ~DWORD{SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE}));
  if (!made) {
    error = windows::LastError();
    return false;
  }
  // Wine answers yes and makes nothing: only a link that is there counts.
  const DWORD linkAttributes = ::GetFileAttributesW(link.c_str());
  if (linkAttributes == INVALID_FILE_ATTRIBUTES ||
      !(linkAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    error = std::make_error_code(std::errc::function_not_supported);
    return false;
  }
  return true;
}

bool CopyFileOver(const std::string& source, const std::string& destination) {
  // CopyFileW refuses to replace a read-only or hidden file; the copy is what was asked.
  return ::CopyFileW(windows::WidePath(source).c_str(), windows::WidePath(destination).c_str(),
                     FALSE) != 0;
}

uint64_t FreeSpaceOf(const std::string& folder) {
  if (folder.empty()) return 0;
  ULARGE_INTEGER available{};  // the bytes this user may use (quotas counted)
  if (!::GetDiskFreeSpaceExW(windows::WidePath(folder).c_str(), &available, nullptr, nullptr))
    return 0;
  return available.QuadPart;
}

}  // namespace mendwell
