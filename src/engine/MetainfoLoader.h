// Reading the metainfo file and the optional fast-resume file from disk.
#pragma once

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/torrent_info.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mendwell {

struct LoadedMetainfo {
  std::shared_ptr<lt::torrent_info> info;
  std::string name;          // the metainfo's own name, before the library replaces "."
  std::string recordPrefix;  // "." + separator when the files lie directly in the save path
  // Each file's path as the metainfo itself spells it, '/'-joined, in the library's file
  // order, pad files left out; the name leads unless it is ".". Empty for a metainfo with
  // no v1 file list. The library rewrites paths it dislikes; these show what it was given.
  std::vector<std::string> namedPaths;
};

// Opens, decodes and validates a metainfo file. A metainfo named "." keeps its
// files directly in the save path: the library would put them into a folder
// named after the info-hash, so each file is renamed to its path without that
// level. Empty when the file cannot be read, is no valid metainfo or has no files.
std::optional<LoadedMetainfo> LoadMetainfo(const std::string& torrentPath);
// The same for metainfo bytes held in memory.
std::optional<LoadedMetainfo> DecodeMetainfo(std::string_view bytes);

// Reads and decodes saveDir/<name>.fastresume. Empty when it is missing,
// unreadable or no valid resume data.
std::optional<lt::add_torrent_params> ReadFastResume(const std::string& saveDir,
                                                     const std::string& name);

}  // namespace mendwell
