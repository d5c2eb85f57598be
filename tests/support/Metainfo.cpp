/*
 * Builds metainfo in two ways. MakeMetainfo has libtorrent list and hash a real folder, then edits
 * the generated dictionary and parses the result to get its hash. HandMadeMetainfo fills the
 * dictionary directly and needs no files on disk, so names and lengths reach the bencoded text
 * unchecked.
 */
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
  const lt::create_flags_t flags = options.v2Only   ? lt::create_torrent::v2_only
                                   : options.v1Only ? lt::create_torrent::v1_only
                                                    : lt::create_flags_t{};
  lt::create_torrent maker(files, options.pieceSize, flags);
  for (const auto& tracker : options.trackers) maker.add_tracker(tracker);
  for (const auto& seed : options.webSeeds) maker.add_url_seed(seed);
  maker.set_comment(options.comment.c_str());
  maker.set_creator(options.creator.c_str());
  // The paths in the file list begin with the folder's own name, so hashing must start from its
  // parent.
  lt::set_piece_hashes(maker, folder.parent_path().string());
  lt::entry metainfo = maker.generate();
  // Renaming after hashing is fine because piece hashes cover file contents. The info hash does
  // cover the name, so it is taken below from the final bytes.
  if (!options.name.empty()) metainfo["info"]["name"] = options.name;
  Metainfo result;
  lt::bencode(std::back_inserter(result.bytes), metainfo);
  const lt::torrent_info info(result.bytes, lt::from_span);
  std::ostringstream hex;
  hex << info.info_hashes().v1;
  result.infoHashHex = hex.str();
  return result;
}

std::string HandMadeMetainfo(const std::string& name, const std::vector<HandFile>& files,
                             bool singleFile) {
  constexpr int64_t kPieceLength = 16384;
  lt::entry info(lt::entry::dictionary_t);
  info["name"] = name;
  info["piece length"] = kPieceLength;
  int64_t total = 0;
  // Just the first entry's length is used here, and its path is ignored; at() throws on an empty
  // list.
  if (singleFile) {
    info["length"] = files.at(0).length;
    total = files.at(0).length;
  } else {
    lt::entry::list_type list;
    for (const HandFile& file : files) {
      lt::entry entry(lt::entry::dictionary_t);
      entry["length"] = file.length;
      lt::entry::list_type path;
      for (const std::string& element : file.path) path.emplace_back(element);
      entry["path"] = path;
      list.push_back(entry);
      total += file.length;
    }
    info["files"] = list;
  }
  // Rounds up, as the last piece may be short: a total of 16384 gives 1 piece and 20 hash bytes,
  // 16385 gives 2 pieces and 40.
  const int64_t pieces = (total + kPieceLength - 1) / kPieceLength;
  info["pieces"] = std::string(static_cast<size_t>(pieces) * 20, '\0');
  lt::entry metainfo(lt::entry::dictionary_t);
  metainfo["info"] = info;
  std::string bytes;
  lt::bencode(std::back_inserter(bytes), metainfo);
  return bytes;
}

}  // namespace mendwell::test
