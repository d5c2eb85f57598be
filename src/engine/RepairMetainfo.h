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

// Why a metainfo cannot be repaired from. The repair would otherwise write files under
// names the metainfo does not have, or check against nothing.
struct MetainfoRefusal {
  enum class Kind : uint8_t {
    NotMetainfo,      // not decodable, not valid, or no files
    NoV1Hashes,       // a v2-only metainfo: the repair's check verifies v1 piece hashes
    BackupFolder,     // a file lies in the backup folder, which is the repair's own
    CaseCollision,    // two paths differ only in case
    FileFolderClash,  // one path is a file and a folder of another file at once
    RewrittenPath,    // the library would save the file under another name
  };
  Kind kind = Kind::NotMetainfo;
  std::string path;   // the first path concerned, as the metainfo spells it
  std::string other;  // CaseCollision, FileFolderClash: the path it collides with
};

// The refusal in a sentence, e.g. "它没有检测文件所用的v1区块校验值（a v2-only metainfo）".
std::string RefusalText(const MetainfoRefusal& refusal);

struct MetainfoForRepair {
  std::optional<RepairMetainfo> usable;
  MetainfoRefusal refusal;  // when usable is empty
};

// Takes a loaded metainfo for the repair of installDir, or says why it cannot be taken:
// nothing loaded, no v1 piece hashes, a file in the backup folder, paths that collide
// without case or as file and folder, or a path the library would rewrite (a ".." or
// empty part, an absolute path, characters it drops, a name of "..").
MetainfoForRepair UseForRepair(std::optional<LoadedMetainfo> loaded, const std::string& installDir);

}  // namespace mendwell
