// The metainfo as the floor client uses it: its files as they lie in the installed folder.
#pragma once

#include <libtorrent/torrent_info.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace bare {

struct InstalledFile {
  std::filesystem::path path;  // below the save path
  std::int64_t size = 0;       // the metainfo's length
};

// Loads the metainfo; throws std::runtime_error with a readable text when it cannot.
// A metainfo named "." keeps its files directly in the save path, where the library would
// put them below a folder named after the info-hash: that level is renamed away.
std::shared_ptr<lt::torrent_info> LoadMetainfo(const std::string& path);

// Every file of the metainfo (pad files left out) below savePath.
std::vector<InstalledFile> FilesOf(const lt::torrent_info& info,
                                   const std::filesystem::path& savePath);

}  // namespace bare
