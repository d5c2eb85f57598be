#include "engine/RepairMetainfo.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <unordered_map>

#include "fs/FileHelpers.h"
#include "fs/InstallFolder.h"

namespace mendwell {

namespace {

MetainfoForRepair Refused(MetainfoRefusal::Kind kind, std::string path = {},
                          std::string other = {}) {
  return {std::nullopt, MetainfoRefusal{kind, std::move(path), std::move(other)}};
}

std::string Lowercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The library's paths of the installation files, '/'-joined, in its file order.
std::vector<std::string> LibraryPaths(const lt::torrent_info& info) {
  std::vector<std::string> paths;
  const lt::file_storage& files = info.files();
  for (lt::file_index_t i : files.file_range()) {
    if (files.pad_file_at(i)) continue;
    std::string path = files.file_path(i);
    std::replace(path.begin(), path.end(), '\\', '/');
    paths.push_back(std::move(path));
  }
  return paths;
}

// The first path that lies in the backup folder, as the catalog has it.
std::optional<std::string> BackupFolderPath(const TorrentCatalog& catalog) {
  const std::string folder = std::string(kBackupFolderName);
  for (const CatalogFile& file : catalog.files) {
    const std::string& path = file.fullPath;
    if (path.size() <= catalog.installDir.size() + 1) continue;
    const std::string relative = path.substr(catalog.installDir.size() + 1);
    if (relative == folder || relative.rfind(folder + kSeparator, 0) == 0) return relative;
  }
  return std::nullopt;
}

// Two named paths that differ only in case, or a file that is also a folder of another.
std::optional<MetainfoForRepair> Collision(const std::vector<std::string>& named) {
  std::vector<std::string> lowered;
  lowered.reserve(named.size());
  std::unordered_map<std::string_view, const std::string*> byLowercase;
  byLowercase.reserve(named.size());
  for (const std::string& path : named) {
    lowered.push_back(Lowercase(path));
    const auto [at, added] = byLowercase.emplace(lowered.back(), &path);
    if (!added) return Refused(MetainfoRefusal::Kind::CaseCollision, path, *at->second);
  }
  // Each folder of a path must not be a file. Neighbours mostly share their folders:
  // those of the path before were looked up already.
  std::string_view lookedUp;
  for (size_t i = 0; i < named.size(); ++i) {
    const std::string_view path = lowered[i];
    for (size_t slash = path.find('/'); slash != std::string_view::npos;
         slash = path.find('/', slash + 1)) {
      const std::string_view folder = path.substr(0, slash);
      if (lookedUp.size() >= folder.size() && lookedUp.substr(0, folder.size()) == folder &&
          (lookedUp.size() == folder.size() || lookedUp[folder.size()] == '/'))
        continue;
      const auto file = byLowercase.find(folder);
      if (file != byLowercase.end())
        return Refused(MetainfoRefusal::Kind::FileFolderClash, *file->second, named[i]);
    }
    const size_t last = path.rfind('/');
    lookedUp = path.substr(0, last == std::string_view::npos ? 0 : last);
  }
  return std::nullopt;
}

}  // namespace

std::string RefusalText(const MetainfoRefusal& refusal) {
  switch (refusal.kind) {
    case MetainfoRefusal::Kind::NotMetainfo:
      return "它不是列出文件的种子文件（no metainfo with files）";
    case MetainfoRefusal::Kind::NoV1Hashes:
      return "它没有检测文件所用的v1区块校验值（a v2-only metainfo）";
    case MetainfoRefusal::Kind::BackupFolder:
      return "它列出了备份目录" + std::string(kBackupFolderName) + "中的" + refusal.path;
    case MetainfoRefusal::Kind::CaseCollision:
      return "它的两个路径“" + refusal.other + "”和“" + refusal.path + "”只有大小写不同";
    case MetainfoRefusal::Kind::FileFolderClash:
      return "“" + refusal.path + "”既是文件，又是“" + refusal.other + "”所在的目录";
    case MetainfoRefusal::Kind::RewrittenPath:
      return "它的路径“" + refusal.path +
             "”不能用作文件名（路径中有空的、“.”或“..”部分，是绝对路径，或含有文件名不能用的字符）";
  }
  return {};
}

MetainfoForRepair UseForRepair(std::optional<LoadedMetainfo> loaded,
                               const std::string& installDir) {
  if (!loaded) return Refused(MetainfoRefusal::Kind::NotMetainfo);
  if (!loaded->info->info_hashes().has_v1()) return Refused(MetainfoRefusal::Kind::NoV1Hashes);
  const std::vector<std::string>& named = loaded->namedPaths;
  if (auto collision = Collision(named)) return std::move(*collision);
  // The library saves each file under its own path: any that differs from the metainfo's
  // was rewritten, and the repair would write a file the metainfo does not name.
  const std::vector<std::string> saved = LibraryPaths(*loaded->info);
  for (size_t i = 0; i < std::max(saved.size(), named.size()); ++i) {
    if (i < saved.size() && i < named.size() && saved[i] == named[i]) continue;
    return Refused(MetainfoRefusal::Kind::RewrittenPath, i < named.size() ? named[i] : saved[i]);
  }
  auto catalog =
      TorrentCatalog::Build(*loaded->info, loaded->name, loaded->recordPrefix, installDir);
  // The backup folder's name is the repair's own: no file of the client may lie there.
  if (auto inside = BackupFolderPath(*catalog))
    return Refused(MetainfoRefusal::Kind::BackupFolder, *inside);
  return {RepairMetainfo{std::move(loaded->info), std::move(loaded->name), std::move(catalog)}, {}};
}

}  // namespace mendwell
