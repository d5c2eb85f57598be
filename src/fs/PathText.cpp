/*
 * Works on paths as text, without touching the disk. Joining, parents and normal forms go through
 * std::filesystem::path and back to UTF-8, while the functions for relative paths split strings at
 * '/' themselves.
 */
#include "fs/PathText.h"

#include <algorithm>

namespace mendwell {

std::filesystem::path PathOf(std::string_view utf8) {
  // The char8_t view marks the bytes as UTF-8; plain char would be read in the system's own
  // encoding on Windows.
  return std::filesystem::path(
      std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  // An absolute name replaces the folder: "/a" and "/b" give "/b".
  return Utf8Of(PathOf(folder) / PathOf(name));
}

size_t LastSeparatorOf(std::string_view path) {
  return kSeparator == '/' ? path.rfind('/') : path.find_last_of("/\\");
}

std::string ParentPath(const std::string& path) { return Utf8Of(PathOf(path).parent_path()); }

std::string NormalPath(const std::string& path) { return Utf8Of(PathOf(path).lexically_normal()); }

bool HasRelativePart(const std::string& path) { return PathOf(path).has_relative_path(); }

// Stops at one character, so "/" stays the root while "a//" becomes "a".
std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == kSeparator)) path.pop_back();
  return path;
}

std::string WithNativeSeparators(std::string path) {
  if (kSeparator != '/') std::replace(path.begin(), path.end(), '/', kSeparator);
  return path;
}

std::string PathInside(const std::string& folder, const std::string& relative) {
  return folder + kSeparator + WithNativeSeparators(relative);
}

bool IsPlainRelativePath(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\0') != std::string_view::npos)
    return false;
  size_t start = 0;
  // The equality catches a trailing '/': for "a/" start reaches 2, the size, and the empty part is
  // refused. For "a/b" start ends at 4, past the size of 3, and the loop is over.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

std::string ParentOfRelativePath(std::string_view path) {
  const size_t last = path.rfind('/');
  return last == std::string_view::npos ? std::string() : std::string(path.substr(0, last));
}

}  // namespace mendwell
