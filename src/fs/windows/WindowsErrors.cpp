// The Windows side of FileError.h and FileAttributes.h, and the UTF-8 / UTF-16 conversion:
// Windows error codes sorted (most into errno's generic codes), the attribute flags as the
// attributes.
#include <cerrno>

#include "fs/FileAttributes.h"
#include "fs/FileError.h"
#include "fs/GenericFault.h"
#include "fs/windows/WindowsFs.h"

namespace mendwell {

namespace windows {

// Converts in two calls: the first, given no buffer, returns the length needed and the second
// fills a string of that size. The source length is passed explicitly, so no terminator is
// counted. Empty text returns early because the system call treats a length of 0 as an error; a
// failed measurement also gives an empty string.
std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int length =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0)
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                          length);
  return wide;
}

// ErrorAt cuts paths at backslashes only, so it depends on this replacement.
std::wstring WidePath(std::string_view utf8) {
  std::wstring wide = Wide(utf8);
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  return wide;
}

// Measures and then fills, as Wide does in the other direction.
std::string Utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(length > 0 ? length : 0), '\0');
  if (length > 0)
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(),
                          length, nullptr, nullptr);
  return text;
}

namespace {

// Windows' own codes with the system's own text (FormatMessageW, in the user's language):
// the C++ library of mingw would give the C library's text of the same number.
class SystemCodes final : public std::error_category {
 public:
  const char* name() const noexcept override { return "windows"; }
  std::string message(int code) const override {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the
    // pointer argument, hence the cast of &text and the LocalFree below. IGNORE_INSERTS leaves
    // placeholders such as %1 as they are, since no arguments are passed.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message(text ? text : L"", length);
    if (text) ::LocalFree(text);
    // System messages usually end in a full stop and a line break: "Access is denied.\r\n" becomes
    // "Access is denied", which fits inside a longer sentence.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ' || message.back() == L'.'))
      message.pop_back();
    return message.empty() ? "Windows error " + std::to_string(code) : Utf8(message);
  }
};

}  // namespace

// Error categories compare by address, so everyone must use this one instance; FaultOf recognises
// the codes that ErrorOf left untranslated by it.
const std::error_category& SystemCodeCategory() {
  static const SystemCodes category;
  return category;
}

std::error_code ErrorOf(DWORD code) {
  int errnoValue = 0;
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
      errnoValue = ENOENT;
      break;
    case ERROR_DIRECTORY:
      errnoValue = ENOTDIR;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_INVALID_ACCESS:
      errnoValue = EACCES;
      break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      errnoValue = EEXIST;
      break;
    case ERROR_DIR_NOT_EMPTY:
      errnoValue = ENOTEMPTY;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case 1295:  // ERROR_DISK_QUOTA_EXCEEDED
      errnoValue = ENOSPC;
      break;
    case ERROR_WRITE_PROTECT:
      errnoValue = EROFS;
      break;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      errnoValue = ENAMETOOLONG;
      break;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
      errnoValue = EIO;
      break;
    case ERROR_TOO_MANY_OPEN_FILES:
      errnoValue = EMFILE;
      break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      errnoValue = ENOMEM;
      break;
    case ERROR_CANT_RESOLVE_FILENAME:
      errnoValue = ELOOP;
      break;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
      errnoValue = EINVAL;
      break;
    default:
      // Sharing and lock violations (another program holds the file) and the rest keep the
      // system's own code and text.
      return {static_cast<int>(code), SystemCodeCategory()};
  }
  return {errnoValue, std::generic_category()};
}

// Call it straight after the failing call, before another system call can replace the thread's
// last error.
std::error_code LastError() { return ErrorOf(::GetLastError()); }

// Takes the code as a value because the attribute lookups here may overwrite the thread's last
// error. For "C:\a\f.txt\b\c" it tries "C:\a\f.txt\b", which does not exist, then "C:\a\f.txt",
// which is a file, and so reports not_a_directory.
std::error_code ErrorAt(DWORD code, const std::string& path) {
  if (code == ERROR_PATH_NOT_FOUND || code == ERROR_FILE_NOT_FOUND || code == ERROR_DIRECTORY ||
      code == ERROR_INVALID_NAME) {
    std::wstring above = WidePath(path);
    // Each pass drops the last component together with its backslash, so the path keeps shrinking;
    // the loop ends when no backslash is left or only a leading one.
    for (size_t cut = above.find_last_of(L'\\'); cut != std::wstring::npos && cut > 0;
         cut = above.find_last_of(L'\\')) {
      above.resize(cut);
      const DWORD attributes = ::GetFileAttributesW(above.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES) continue;
      if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::make_error_code(std::errc::not_a_directory);
      // The nearest existing ancestor is a folder, so nothing above it needs checking and the
      // original code stands.
      break;
    }
  }
  return ErrorOf(code);
}

}  // namespace windows

// Undoes the split made by ErrorOf: codes kept in the Windows category are sorted here, errno
// values go to FaultOfGeneric, and an error of another category counts as Other.
FileFault FaultOf(const std::error_code& error) {
  if (!error) return FileFault::None;
  if (error.category() == windows::SystemCodeCategory()) {
    switch (static_cast<DWORD>(error.value())) {
      case ERROR_SHARING_VIOLATION:
      case ERROR_LOCK_VIOLATION:
      case ERROR_USER_MAPPED_FILE:
        return FileFault::InUse;
      case ERROR_NOT_READY:
      case ERROR_SECTOR_NOT_FOUND:
        return FileFault::DiskError;
      default:
        return FileFault::Other;
    }
  }
  if (error.category() != std::generic_category()) return FileFault::Other;
  return FaultOfGeneric(error.value());
}

bool IsReadOnly(FileAttributes attributes) {
  return (attributes.value & FILE_ATTRIBUTE_READONLY) != 0;
}

// Masks down to the kept flags as well as clearing read-only: READONLY | HIDDEN | DIRECTORY leaves
// just HIDDEN.
FileAttributes WithoutReadOnly(FileAttributes attributes) {
  return {attributes.value & windows::kKeptAttributes & ~DWORD{FILE_ATTRIBUTE_READONLY}};
}

// Zero passes, meaning no flags; a single bit outside the kept set, such as
// FILE_ATTRIBUTE_DIRECTORY, makes the whole value invalid.
bool IsValidAttributes(uint32_t value) { return (value & ~windows::kKeptAttributes) == 0; }

}  // namespace mendwell
