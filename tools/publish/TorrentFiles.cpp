/*
 * Turns metainfo bytes into a libtorrent torrent_info and derives the client paths and the
 * info-hash from it. LoadMetainfo reads the file and leaves the decoding to DecodeMetainfo; both
 * report failure as a PublishError.
 */
#include "publish/TorrentFiles.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include <libtorrent/hex.hpp>

#include "publish/PublishError.h"

namespace mendwell::publish {

std::shared_ptr<lt::torrent_info> LoadMetainfo(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw PublishError(ErrorKind::kBadInput, "cannot read metainfo file: " + file);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    return DecodeMetainfo(bytes);
  } catch (const PublishError& e) {
    // Thrown anew to put the file name, which DecodeMetainfo does not know, before the reason.
    throw PublishError(ErrorKind::kBadInput, file + ": " + e.what());
  }
}

std::shared_ptr<lt::torrent_info> DecodeMetainfo(const std::vector<char>& bytes) {
  lt::error_code ec;
  auto torrent = std::make_shared<lt::torrent_info>(
      lt::span<char const>(bytes.data(), static_cast<std::ptrdiff_t>(bytes.size())), ec,
      lt::from_span);
  if (ec)
    throw PublishError(ErrorKind::kBadInput, "not a valid metainfo file (" + ec.message() + ")");
  return torrent;
}

std::vector<TorrentFile> ClientFilesOf(const lt::torrent_info& torrent) {
  const lt::file_storage& files = torrent.orig_files();
  // A single file inside a directory, such as "client/a.txt", counts as multi-file too, since its
  // path also begins with the torrent's name.
  const bool multiFile =
      files.num_files() > 1 || files.file_path(lt::file_index_t{0}).find('/') != std::string::npos;
  std::vector<TorrentFile> result;
  for (const lt::file_index_t i : files.file_range()) {
    // Skipping leaves gaps: with a pad file at index 1 the result holds indexes 0 and 2, so use
    // the stored index, not the position.
    if (files.pad_file_at(i)) continue;
    std::string path = files.file_path(i, "");
    for (char& c : path)
      if (c == '\\') c = '/';
    if (multiFile) {
      const auto slash = path.find('/');
      path = slash == std::string::npos ? path : path.substr(slash + 1);
    }
    result.push_back({i, path, files.file_size(i)});
  }
  return result;
}

std::string InfoHashHex(const lt::torrent_info& torrent) {
  const lt::sha1_hash hash = torrent.info_hashes().v1;
  return lt::aux::to_hex(
      lt::span<char const>(hash.data(), static_cast<std::ptrdiff_t>(hash.size())));
}

}  // namespace mendwell::publish
