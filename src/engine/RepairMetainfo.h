// The rules that make a loaded metainfo one the repair can work from, with its catalog for
// one installation folder. The repair and the check of an installation apply the same.
#pragma once

#include <libtorrent/torrent_info.hpp>

#include <memory>
#include <optional>
#include <string>

#include "engine/MetainfoLoader.h"
#include "engine/TorrentCatalog.h"

namespace mendwell {

struct RepairMetainfo {
  std::shared_ptr<lt::torrent_info> info;
  std::string name;  // the metainfo's own name ("." stays ".")
  std::shared_ptr<const TorrentCatalog> catalog;
};

// Empty when there is no loaded metainfo, when it carries no v1 piece hashes (the own
// check verifies v1 hashes), or when it lists the backup folder or a file below it.
std::optional<RepairMetainfo> UseForRepair(std::optional<LoadedMetainfo> loaded,
                                           const std::string& installDir);

}  // namespace mendwell
