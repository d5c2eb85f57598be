// Reading a metainfo file and mapping its files to paths inside the client folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <libtorrent/torrent_info.hpp>

namespace mendwell::publish {

struct TorrentFile {
  lt::file_index_t index;
  std::string relativePath;  // '/'-separated, inside the client folder
  std::int64_t size = 0;
};

// Reads and decodes a metainfo file. Throws PublishError(kBadInput) with the reason.
std::shared_ptr<lt::torrent_info> LoadMetainfo(const std::string& file);
// Decodes metainfo bytes. Throws PublishError(kBadInput) with the reason.
std::shared_ptr<lt::torrent_info> DecodeMetainfo(const std::vector<char>& bytes);

// The files of the torrent (pad files left out) with their paths inside the client folder: the
// torrent's name, the first element of every path of a multi-file torrent, is dropped. (The
// library shows a name of "." as the info-hash in hex; either way it is not part of the client.)
std::vector<TorrentFile> ClientFilesOf(const lt::torrent_info& torrent);

// The v1 info-hash in lower-case hex.
std::string InfoHashHex(const lt::torrent_info& torrent);

}  // namespace mendwell::publish
