// What the Windows files of this layer share; nothing outside fs/windows/ includes it. Paths
// are UTF-8 inside the program and UTF-16 at every call of the system.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "fs/Entry.h"
#include "fs/File.h"
#include "fs/Folder.h"

namespace mendwell {

// The handles inside this layer's objects.
struct FileHandles {
  static File FileOf(HANDLE handle) { return File(reinterpret_cast<intptr_t>(handle)); }
  static HANDLE Handle(const File& file) { return reinterpret_cast<HANDLE>(file.handle); }
  static Folder FolderOf(HANDLE handle, std::string path) {
    return Folder(reinterpret_cast<intptr_t>(handle), std::move(path));
  }
  static HANDLE Handle(const Folder& folder) { return reinterpret_cast<HANDLE>(folder.handle); }
};

namespace windows {

// UTF-16 of a UTF-8 text (a path: '/' becomes '\\'), and back.
std::wstring WidePath(std::string_view utf8);
std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// A Windows error code as an error of this layer: the codes that have an errno counterpart
// in the generic category (so std::errc comparisons and FaultOf hold on every platform), the
// others (a sharing violation...) in the category of Windows' codes with the system's text.
const std::error_category& SystemCodeCategory();
std::error_code ErrorOf(DWORD code);
std::error_code LastError();
// The same for a failure at path: a missing path whose way passes through a file is no
// folder there (ENOTDIR), as POSIX says.
std::error_code ErrorAt(DWORD code, const std::string& path);

// The name inside folder, as UTF-8.
std::string Inside(const std::string& folder, const char* name);

// Opens path with CreateFileW for options; INVALID_HANDLE_VALUE with error set on a failure
// (a link at the end refused as ELOOP when options say so, a folder as EISDIR).
File OpenFile(const std::string& path, const OpenOptions& options, std::error_code& error);

// What stands at path (a link at its end followed or not).
std::optional<EntryInfo> LookUpPath(const std::string& path, LinkRule links,
                                    std::error_code& error);

// True for a reparse point that stands for another name (a symbolic link, a junction):
// a link to this layer. Other reparse points (a cloud file, a deduplicated file) are the
// files they hold.
bool IsLinkTag(DWORD reparseTag);

// Opens a folder handle (backup semantics) with the access given; a reparse point at the
// end refused when realOnly.
HANDLE OpenFolderHandle(const std::string& path, DWORD access, bool realOnly,
                        std::error_code& error);

// Sets attributes through a handle (FILE_ATTRIBUTE_NORMAL for none).
bool SetHandleAttributes(HANDLE handle, uint32_t attributes, std::error_code& error);

// Removes a file or a link itself (a read-only file too, as POSIX unlink does).
bool RemoveFileAt(const std::string& path, std::error_code& error);

// The attribute flags the repair keeps and puts back.
inline constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                         FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                         FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

}  // namespace windows
}  // namespace mendwell
