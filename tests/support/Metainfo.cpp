#include "support/Metainfo.h"

#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/torrent_info.hpp>

#include <sstream>
#include <stdexcept>

namespace mendwell::test {

Metainfo MakeMetainfo(const std::filesystem::path& folder, const MetainfoOptions& options) {
  lt::file_storage files;
  lt::add_files(files, folder.string());
  if (files.num_files() == 0) throw std::runtime_error("no files in " + folder.string());
  lt::create_torrent maker(files, options.pieceSize,
                           options.v1Only ? lt::create_torrent::v1_only : lt::create_flags_t{});
  for (const auto& tracker : options.trackers) maker.add_tracker(tracker);
  for (const auto& seed : options.webSeeds) maker.add_url_seed(seed);
  maker.set_comment(options.comment.c_str());
  maker.set_creator(options.creator.c_str());
  lt::set_piece_hashes(maker, folder.parent_path().string());
  lt::entry metainfo = maker.generate();
  if (!options.name.empty()) metainfo["info"]["name"] = options.name;
  Metainfo result;
  lt::bencode(std::back_inserter(result.bytes), metainfo);
  const lt::torrent_info info(result.bytes, lt::from_span);
  std::ostringstream hex;
  hex << info.info_hashes().v1;
  result.infoHashHex = hex.str();
  return result;
}

}  // namespace mendwell::test
