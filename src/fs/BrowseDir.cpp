#include "fs/BrowseDir.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "fs/Folder.h"
#include "fs/PathText.h"
#include "fs/Paths.h"

namespace mendwell {
namespace {

namespace fs = std::filesystem;

// True when path lies strictly below root (both already resolved).
bool LiesBelow(const fs::path& path, const fs::path& root) {
  auto [rootEnd, pathPos] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return rootEnd == root.end() && pathPos != path.end();
}

}  // namespace

CBrowseDir::CBrowseDir() {
  const std::string current = CurrentFolder();
  if (!current.empty()) {
    startFolder = WithoutTrailingSeparators(current);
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
  const std::optional<std::string> absolute = AbsolutePath(folder);
  if (!absolute) {
    startFolder.clear();
    return false;
  }
  startFolder = WithoutTrailingSeparators(*absolute);
  // The folder must exist and be listable; nothing else may stand in for it.
  const std::optional<EntryInfo> info = LookUp(startFolder, LinkRule::Follow);
  if (!info || info->kind != EntryKind::Folder) return false;
  std::error_code error;
  if (!FolderReader(Folder::Open(startFolder, error)).IsOpen()) return false;
  if (startFolder.back() != kSeparator) startFolder += kSeparator;
  startFolderValid = true;
  return true;
}

bool CBrowseDir::StartWalk() {
  // After a failed SetStartFolder nothing is visited: a listing never strays elsewhere.
  if (!startFolderValid) return false;
  const std::optional<std::string> root = CanonicalPath(startFolder);
  if (!root) return false;
  startRoot = PathOf(*root);
  VisitDirectory(startFolder, std::string());
  return WalkFolder(startFolder);
}

bool CBrowseDir::IsListableLink(const std::string& link) const {
  // A link counts as a file only when it resolves to a non-folder inside the walked folder.
  const std::optional<std::string> target = CanonicalPath(link);
  if (!target || startRoot.empty()) return false;
  const std::optional<EntryInfo> info = LookUp(*target, LinkRule::Follow);
  if (!info || info->kind == EntryKind::Folder) return false;
  return LiesBelow(PathOf(*target), startRoot);
}

bool CBrowseDir::WalkFolder(const std::string& folder) {
  std::error_code error;
  const Folder open = Folder::Open(folder, error);
  if (!open.IsOpen()) return true;  // cannot be listed: contributes nothing
  return WalkOpenFolder(open, folder);
}

bool CBrowseDir::WalkOpenFolder(const Folder& open, const std::string& folder) {
  // One enumeration: files are visited as they come, sub-folders afterwards, so every file
  // of a folder precedes everything below it. Names are looked up inside the open folder,
  // and sub-folders opened from it without following a link.
  std::vector<std::string> subFolders;
  {
    FolderReader entries(open);
    FolderEntry entry;
    std::error_code error;
    while (entries.Next(entry)) {
      if (entry.isFolder) {
        if (!entry.hidden) subFolders.emplace_back(entry.name);
        continue;
      }
      std::optional<EntryInfo> info = open.LookUp(entry.name, LinkRule::NoFollow, error);
      if (!info) continue;
      if (info->kind == EntryKind::Folder) {  // a file system that gives no type
        if (!entry.hidden) subFolders.emplace_back(entry.name);
        continue;
      }
      const std::string path = folder + entry.name;
      if (info->kind == EntryKind::Link) {
        // Links to folders are never entered; other links only within the walked folder.
        if (!IsListableLink(path)) continue;
        info = open.LookUp(entry.name, LinkRule::Follow, error);
        if (!info) continue;
      }
      if (!VisitFileWithAttributes(path, info->attributes)) return false;
    }
  }
  // An enumeration that broke off leaves out the rest of this folder.
  for (const std::string& name : subFolders) {
    std::string sub = folder + name + kSeparator;
    if (!VisitDirectory(sub, folder)) return false;
    std::error_code error;
    const Folder subFolder = open.OpenFolder(name.c_str(), error);
    if (subFolder.IsOpen() && !WalkOpenFolder(subFolder, sub)) return false;
  }
  return true;
}

bool CBrowseDir::VisitFile(const std::string&) { return true; }

bool CBrowseDir::VisitFileWithAttributes(const std::string& path, FileAttributes) {
  return VisitFile(path);
}

bool CBrowseDir::VisitDirectory(const std::string&, const std::string&) { return true; }

bool CBrowseDirImpl::VisitFileWithAttributes(const std::string& path, FileAttributes attributes) {
  collected.all.push_back(path);
  if (IsReadOnly(attributes)) collected.readOnly.push_back(path);
  return true;
}

bool CBrowseDirImpl::VisitDirectory(const std::string&, const std::string&) { return true; }

}  // namespace mendwell
