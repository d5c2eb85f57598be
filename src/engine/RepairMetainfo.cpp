#include "engine/RepairMetainfo.h"

#include "fs/FileHelpers.h"
#include "fs/InstallFolder.h"

namespace mendwell {

namespace {

bool ListsTheBackupFolder(const TorrentCatalog& catalog) {
  const std::string folder = std::string(kBackupFolderName);
  for (const CatalogFile& file : catalog.files) {
    const std::string& path = file.fullPath;
    if (path.size() <= catalog.installDir.size() + 1) continue;
    const std::string relative = path.substr(catalog.installDir.size() + 1);
    if (relative == folder || relative.rfind(folder + kSeparator, 0) == 0) return true;
  }
  return false;
}

}  // namespace

std::optional<RepairMetainfo> UseForRepair(std::optional<LoadedMetainfo> loaded,
                                           const std::string& installDir) {
  if (!loaded || !loaded->info->info_hashes().has_v1()) return std::nullopt;
  auto catalog =
      TorrentCatalog::Build(*loaded->info, loaded->name, loaded->recordPrefix, installDir);
  // The backup folder's name is the repair's own: no file of the client may lie there.
  if (ListsTheBackupFolder(*catalog)) return std::nullopt;
  return RepairMetainfo{std::move(loaded->info), std::move(loaded->name), std::move(catalog)};
}

}  // namespace mendwell
