#include "fs/BrowseDir.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "fs/FileHelpers.h"

namespace mendwell {
namespace {

namespace fs = std::filesystem;

// The path with every trailing separator removed (the root keeps its own).
std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && path.back() == kSeparator) path.pop_back();
  return path;
}

bool IsHiddenName(const std::string& name) { return !name.empty() && name.front() == '.'; }

// True when path lies strictly below root (both already resolved).
bool LiesBelow(const fs::path& path, const fs::path& root) {
  auto [rootEnd, pathPos] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return rootEnd == root.end() && pathPos != path.end();
}

}  // namespace

CBrowseDir::CBrowseDir() {
  std::error_code ec;
  fs::path current = fs::current_path(ec);
  if (!ec) {
    startFolder = WithoutTrailingSeparators(current.string());
    if (startFolder.back() != kSeparator) startFolder += kSeparator;
    startFolderValid = true;
  }
}

bool CBrowseDir::SetStartFolder(const std::string& folder) {
  startFolderValid = false;
  if (folder.empty()) {
    startFolder.clear();
    return false;
  }
  std::error_code ec;
  fs::path absolute = fs::absolute(folder, ec);
  if (ec) {
    startFolder.clear();
    return false;
  }
  startFolder = WithoutTrailingSeparators(absolute.string());
  // The folder must exist and be listable; nothing else may stand in for it.
  if (!fs::is_directory(startFolder, ec)) return false;
  fs::directory_iterator probe(startFolder, ec);
  if (ec) return false;
  if (startFolder.back() != kSeparator) startFolder += kSeparator;
  startFolderValid = true;
  return true;
}

bool CBrowseDir::StartWalk() {
  // After a failed SetStartFolder nothing is visited: a listing never strays elsewhere.
  if (!startFolderValid) return false;
  std::error_code ec;
  startRoot = fs::canonical(startFolder, ec);
  if (ec) return false;
  VisitDirectory(startFolder, std::string());
  return WalkFolder(startFolder);
}

bool CBrowseDir::IsListableLink(const fs::path& link) const {
  // A link counts as a file only when it resolves to a non-folder inside the walked folder.
  std::error_code ec;
  fs::path target = fs::canonical(link, ec);
  if (ec || startRoot.empty()) return false;
  fs::file_status status = fs::status(target, ec);
  if (ec || fs::is_directory(status)) return false;
  return LiesBelow(target, startRoot);
}

bool CBrowseDir::WalkFolder(const std::string& folder) {
  // One enumeration by full path: files are visited as they come, sub-folders afterwards,
  // so every file of a folder precedes everything below it. The working directory is untouched.
  std::vector<std::string> subFolders;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return true;  // cannot be listed: contributes nothing
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name == "." || name == "..") continue;
    std::error_code typeError;
    fs::file_status status = it->symlink_status(typeError);
    if (typeError) continue;
    if (fs::is_directory(status)) {
      if (!IsHiddenName(name)) subFolders.push_back(name);
    } else if (!fs::is_symlink(status) || IsListableLink(it->path())) {
      // Links to folders are never entered; other links only within the walked folder.
      if (!VisitFile(folder + name)) return false;
    }
  }
  // An enumeration that broke off leaves out the rest of this folder.
  for (const std::string& name : subFolders) {
    std::string sub = folder + name + kSeparator;
    if (!VisitDirectory(sub, folder)) return false;
    if (!WalkFolder(sub)) return false;
  }
  return true;
}

bool CBrowseDir::VisitFile(const std::string&) { return true; }

bool CBrowseDir::VisitDirectory(const std::string&, const std::string&) { return true; }

bool CBrowseDirImpl::VisitFile(const std::string& path) {
  collectedFiles.push_back(path);
  return true;
}

bool CBrowseDirImpl::VisitDirectory(const std::string&, const std::string&) { return true; }

}  // namespace mendwell
