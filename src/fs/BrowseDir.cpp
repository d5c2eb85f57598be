#include "fs/BrowseDir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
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

bool IsHiddenName(const char* name) { return name[0] == '.'; }

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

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
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return true;  // cannot be listed: contributes nothing
  return WalkOpenFolder(dirFd, folder);
}

bool CBrowseDir::WalkOpenFolder(int dirFd, const std::string& folder) {
  // One enumeration: files are visited as they come, sub-folders afterwards, so every file
  // of a folder precedes everything below it. Names are looked up inside the open folder,
  // and sub-folders opened from it without following a link.
  DirHandle dir(::fdopendir(dirFd));
  if (!dir) {
    ::close(dirFd);
    return true;
  }
  std::vector<std::string> subFolders;
  while (const dirent* entry = ::readdir(dir.get())) {
    const char* name = entry->d_name;
    if (IsDotOrDotDot(name)) continue;
    if (entry->d_type == DT_DIR) {
      if (!IsHiddenName(name)) subFolders.emplace_back(name);
      continue;
    }
    struct stat st {};
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {  // a file system that gives no type
      if (!IsHiddenName(name)) subFolders.emplace_back(name);
      continue;
    }
    const std::string path = folder + name;
    if (S_ISLNK(st.st_mode)) {
      // Links to folders are never entered; other links only within the walked folder.
      if (!IsListableLink(path) || ::fstatat(dirFd, name, &st, 0) != 0) continue;
    }
    if (!VisitFileWithMode(path, st.st_mode & 07777)) return false;
  }
  // An enumeration that broke off leaves out the rest of this folder.
  for (const std::string& name : subFolders) {
    std::string sub = folder + name + kSeparator;
    if (!VisitDirectory(sub, folder)) return false;
    const int subFd =
        ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (subFd >= 0 && !WalkOpenFolder(subFd, sub)) return false;
  }
  return true;
}

bool CBrowseDir::VisitFile(const std::string&) { return true; }

bool CBrowseDir::VisitFileWithMode(const std::string& path, uint32_t) { return VisitFile(path); }

bool CBrowseDir::VisitDirectory(const std::string&, const std::string&) { return true; }

bool CBrowseDirImpl::VisitFileWithMode(const std::string& path, uint32_t mode) {
  collected.all.push_back(path);
  if ((mode & S_IWUSR) == 0) collected.readOnly.push_back(path);
  return true;
}

bool CBrowseDirImpl::VisitDirectory(const std::string&, const std::string&) { return true; }

}  // namespace mendwell
