// The Windows side of Folder.h. Windows has no calls relative to an open folder: the folder's
// handle keeps it open (and is what a sync flushes), and the names inside it are reached by
// the folder's path and the name, each an absolute UTF-16 path at the call. A reparse point
// that stands for another name (a symbolic link, a junction) is a link and never followed
// where the rule says so.
#include <memory>

#include "fs/Folder.h"
#include "fs/windows/WindowsFs.h"

namespace mendwell {

namespace windows {

std::string Inside(const std::string& folder, const char* name) {
  std::string path = folder;
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  return path += name;
}

bool IsLinkTag(DWORD reparseTag) {
  return IsReparseTagNameSurrogate(reparseTag) || reparseTag == IO_REPARSE_TAG_SYMLINK ||
         reparseTag == IO_REPARSE_TAG_MOUNT_POINT;
}

HANDLE OpenFolderHandle(const std::string& path, DWORD access, bool realOnly,
                        std::error_code& error) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;  // what lets CreateFileW open a folder
  if (realOnly) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE handle = ::CreateFileW(WidePath(path).c_str(), access,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = ErrorAt(::GetLastError(), path);
    return handle;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  std::error_code refused;
  if (!::GetFileInformationByHandle(handle, &info)) {
    refused = LastError();
  } else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (realOnly &&
        (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) ||
         IsLinkTag(tag.ReparseTag)))
      refused = std::make_error_code(std::errc::too_many_symbolic_link_levels);
  }
  if (!refused && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    refused = std::make_error_code(std::errc::not_a_directory);
  if (refused) {
    ::CloseHandle(handle);
    error = refused;
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

namespace {

constexpr DWORD kListAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

Folder Opened(HANDLE handle, std::string path) {
  if (handle == INVALID_HANDLE_VALUE) return {};
  return FileHandles::FolderOf(handle, std::move(path));
}

// A listing's state: the find handle and the entry it found last.
struct FindState {
  HANDLE find = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW data{};
  bool pending = false;  // data holds an entry not handed out yet
  ~FindState() {
    if (find != INVALID_HANDLE_VALUE) ::FindClose(find);
  }
};

}  // namespace
}  // namespace windows

Folder::~Folder() {
  if (handle != kNoHandle) ::CloseHandle(reinterpret_cast<HANDLE>(handle));
}

Folder::Folder(Folder&& other) noexcept : handle(other.handle), path(std::move(other.path)) {
  other.handle = kNoHandle;
}

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    if (handle != kNoHandle) ::CloseHandle(reinterpret_cast<HANDLE>(handle));
    handle = other.handle;
    path = std::move(other.path);
    other.handle = kNoHandle;
  }
  return *this;
}

Folder Folder::Open(const std::string& path, std::error_code& error) {
  return windows::Opened(windows::OpenFolderHandle(path, windows::kListAccess, false, error), path);
}

Folder Folder::OpenForLookups(const std::string& path, std::error_code& error) {
  return Open(path, error);
}

Folder Folder::OpenReal(const std::string& parent, const char* name, bool create,
                        std::error_code& error) {
  const Folder parentFolder = Open(parent, error);
  if (!parentFolder.IsOpen()) return {};
  const std::string inside = windows::Inside(parentFolder.Path(), name);
  if (create && !::CreateDirectoryW(windows::WidePath(inside).c_str(), nullptr) &&
      ::GetLastError() != ERROR_ALREADY_EXISTS) {
    error = windows::LastError();
    return {};
  }
  return windows::Opened(windows::OpenFolderHandle(inside, windows::kListAccess, true, error),
                         inside);
}

Folder Folder::OpenFolder(const char* name, std::error_code& error) const {
  const std::string inside = windows::Inside(path, name);
  return windows::Opened(windows::OpenFolderHandle(inside, windows::kListAccess, true, error),
                         inside);
}

File Folder::OpenFile(const char* name, const OpenOptions& options, std::error_code& error) const {
  return windows::OpenFile(windows::Inside(path, name), options, error);
}

std::optional<EntryInfo> Folder::LookUp(const char* name, LinkRule links,
                                        std::error_code& error) const {
  return windows::LookUpPath(windows::Inside(path, name), links, error);
}

bool Folder::MayWrite(const char* name, std::error_code& error) const {
  const std::wstring wide = windows::WidePath(windows::Inside(path, name));
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    error = windows::LastError();
    return false;
  }
  // A read-only file may be written once its attribute is lifted, which needs the right to
  // change attributes; any other file the right to write. An open to check changes nothing.
  const DWORD access =
      (attributes & FILE_ATTRIBUTE_READONLY) ? FILE_WRITE_ATTRIBUTES : GENERIC_WRITE;
  HANDLE probe =
      ::CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (probe == INVALID_HANDLE_VALUE) {
    error = windows::LastError();
    return false;
  }
  ::CloseHandle(probe);
  return true;
}

bool Folder::RemoveFile(const char* name, std::error_code& error) const {
  return windows::RemoveFileAt(windows::Inside(path, name), error);
}

bool Folder::Rename(const char* from, const char* to, std::error_code& error) const {
  const std::wstring source = windows::WidePath(windows::Inside(path, from));
  const std::wstring target = windows::WidePath(windows::Inside(path, to));
  if (::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  const DWORD code = ::GetLastError();
  // A read-only entry at `to` is replaced as POSIX replaces it.
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
      ::SetFileAttributesW(target.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY})) {
    if (::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    ::SetFileAttributesW(target.c_str(), attributes);
  }
  error = windows::ErrorOf(code);
  return false;
}

bool Folder::Sync(std::error_code& error) const {
  // FlushFileBuffers of the folder opened to write. File systems that cannot flush a folder
  // (FAT, NTFS before Windows 10) log or write their folder changes themselves and refuse
  // it: that is no failure.
  HANDLE own = ::CreateFileW(windows::WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  DWORD code = ERROR_SUCCESS;
  if (own == INVALID_HANDLE_VALUE) {
    code = ::GetLastError();
  } else {
    if (!::FlushFileBuffers(own)) code = ::GetLastError();
    ::CloseHandle(own);
  }
  if (code == ERROR_SUCCESS || code == ERROR_ACCESS_DENIED || code == ERROR_INVALID_FUNCTION ||
      code == ERROR_INVALID_PARAMETER || code == ERROR_NOT_SUPPORTED)
    return true;
  error = windows::ErrorOf(code);
  return false;
}

FolderReader::FolderReader(const Folder& folder) {
  if (!folder.IsOpen()) return;
  auto state = std::make_unique<windows::FindState>();
  state->find = ::FindFirstFileExW(windows::WidePath(windows::Inside(folder.Path(), "*")).c_str(),
                                   FindExInfoBasic, &state->data, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
  if (state->find == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_NOT_FOUND) return;
  state->pending = state->find != INVALID_HANDLE_VALUE;
  stream = state.release();
}

FolderReader::~FolderReader() { delete static_cast<windows::FindState*>(stream); }

bool FolderReader::Next(FolderEntry& entry) {
  auto* state = static_cast<windows::FindState*>(stream);
  if (!state) return false;
  for (;;) {
    if (!state->pending &&
        (state->find == INVALID_HANDLE_VALUE || !::FindNextFileW(state->find, &state->data)))
      return false;
    state->pending = false;
    const wchar_t* found = state->data.cFileName;
    if (found[0] == L'.' && (found[1] == L'\0' || (found[1] == L'.' && found[2] == L'\0')))
      continue;
    name = windows::Utf8(found);
    const DWORD attributes = state->data.dwFileAttributes;
    entry.name = name.c_str();
    entry.isFolder =
        (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    entry.hidden = (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    return true;
  }
}

}  // namespace mendwell
