// Turns the path of an HTTP request into a path inside the served folder, refusing every path
// that could leave it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace mendwell::publish {

// `rest` is the decoded request path after the web seed's prefix. Returns the '/'-separated
// relative path with empty and "." elements dropped, or nothing when the path is absolute, holds a
// ".." element, a backslash or a NUL byte, or is empty.
std::optional<std::string> NormalizeRequestPath(const std::string& rest);

// root / relative when it names a regular file whose real location (links resolved) lies inside
// the real root folder; nothing otherwise.
std::optional<std::filesystem::path> ResolveInsideRoot(const std::filesystem::path& root,
                                                       const std::string& relative);

}  // namespace mendwell::publish
