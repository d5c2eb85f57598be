/*
 * Maps request text to a file in two stages: the first judges the text alone, the second asks the
 * file system where the result really lies. The second is needed because a link inside the folder
 * can point out of it.
 */
#include "publish/RequestPath.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace mendwell::publish {

namespace fs = std::filesystem;

std::optional<std::string> NormalizeRequestPath(const std::string& rest) {
  if (rest.empty() || rest.front() == '/' || rest.find('\\') != std::string::npos ||
      rest.find('\0') != std::string::npos)
    return std::nullopt;
  std::vector<std::string> elements;
  std::string element;
  std::istringstream in(rest);
  while (std::getline(in, element, '/')) {
    // "a//./b" becomes "a/b".
    if (element.empty() || element == ".") continue;
    // Refused rather than resolved, so even "a/../b" yields nothing.
    if (element == "..") return std::nullopt;
    elements.push_back(element);
  }
  if (elements.empty()) return std::nullopt;
  std::string joined;
  for (const auto& e : elements) joined += (joined.empty() ? "" : "/") + e;
  return joined;
}

std::optional<fs::path> ResolveInsideRoot(const fs::path& root, const std::string& relative) {
  std::error_code ec;
  // Both sides are resolved, or a root reached through a link would not match its own files.
  const fs::path realRoot = fs::canonical(root, ec);
  if (ec) return std::nullopt;
  const fs::path real = fs::canonical(realRoot / relative, ec);
  if (ec || !fs::is_regular_file(real, ec)) return std::nullopt;
  // Every element of the real root must begin the real file's path.
  auto [rootEnd, fileIt] =
      std::mismatch(realRoot.begin(), realRoot.end(), real.begin(), real.end());
  // Comparing whole elements keeps "/srv/client2/x" from passing as inside "/srv/client", which a
  // plain string prefix would allow.
  if (rootEnd != realRoot.end() || fileIt == real.end()) return std::nullopt;
  return real;
}

}  // namespace mendwell::publish
