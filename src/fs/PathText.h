// Paths as text: joining, cutting and normalising UTF-8 paths without asking the system,
// and the conversion to and from std::filesystem::path (whose narrow strings are not UTF-8
// on Windows: every path handed to it goes through PathOf).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace mendwell {

// The native path separator ('/' on POSIX, '\\' on Windows).
inline constexpr char kSeparator = static_cast<char>(std::filesystem::path::preferred_separator);

// A UTF-8 path as the standard library's path, and back.
std::filesystem::path PathOf(std::string_view utf8);
std::string Utf8Of(const std::filesystem::path& path);

// folder and name joined with one separator.
std::string JoinPath(const std::string& folder, const std::string& name);
// Where path's last separator is (npos when it has none): '/' on POSIX; '\\' or '/' on
// Windows, which takes both.
size_t LastSeparatorOf(std::string_view path);

// path without its last part (as std::filesystem's parent_path).
std::string ParentPath(const std::string& path);
// path with "." and ".." parts and doubled separators taken out, as text.
std::string NormalPath(const std::string& path);
// True when path has a part below its root (so ParentPath moves up).
bool HasRelativePart(const std::string& path);
// path with every trailing separator removed (the root keeps its own).
std::string WithoutTrailingSeparators(std::string path);

// A '/'-separated path (inside a metainfo or a journal) with the native separators.
std::string WithNativeSeparators(std::string path);
// folder, the native separator and the '/'-separated relative path, as the system writes it.
std::string PathInside(const std::string& folder, const std::string& relative);

// True for a path relative to a folder that stays inside it: not empty, not absolute,
// separated by '/', with no empty, "." or ".." part and no NUL byte.
bool IsPlainRelativePath(std::string_view path);
// The part of path before its last '/'; empty when it has none.
std::string ParentOfRelativePath(std::string_view path);

}  // namespace mendwell
