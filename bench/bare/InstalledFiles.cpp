/*
 * Decodes a metainfo file into libtorrent's torrent_info and lists its files with their paths and
 * lengths; the list reads paths from the same file storage, so renames made while loading show up
 * in it.
 */
#include "InstalledFiles.h"

#include <libtorrent/bdecode.hpp>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace bare {

std::shared_ptr<lt::torrent_info> LoadMetainfo(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
  // The buffer iterators leave the stream's state alone, so this catches a file that could not be
  // opened.
  if (!in.good() && !in.eof()) throw std::runtime_error("cannot read " + path);
  lt::error_code ec;
  const lt::bdecode_node root = lt::bdecode(bytes, ec);
  if (ec) throw std::runtime_error("cannot decode " + path + ": " + ec.message());
  auto info = std::make_shared<lt::torrent_info>(root, ec);
  if (ec) throw std::runtime_error("cannot load " + path + ": " + ec.message());

  const lt::bdecode_node dict = root.dict_find_dict("info");
  if (!dict || dict.dict_find_string_value("name") != ".") return info;
  const lt::file_storage& files = info->files();
  const std::string level = info->name() + "/";
  for (lt::file_index_t i : files.file_range()) {
    const std::string file = files.file_path(i);
    // With level "abc/", "abc/data/x.pak" becomes "data/x.pak"; a path without that prefix keeps
    // its name.
    if (file.compare(0, level.size(), level) == 0) info->rename_file(i, file.substr(level.size()));
  }
  return info;
}

std::vector<InstalledFile> FilesOf(const lt::torrent_info& info,
                                   const std::filesystem::path& savePath) {
  const lt::file_storage& files = info.files();
  std::vector<InstalledFile> list;
  list.reserve(static_cast<size_t>(files.num_files()));
  for (lt::file_index_t i : files.file_range()) {
    // Pad files are skipped, so a position in the list can differ from libtorrent's file index.
    if (files.file_flags(i) & lt::file_storage::flag_pad_file) continue;
    list.push_back({savePath / files.file_path(i), files.file_size(i)});
  }
  return list;
}

}  // namespace bare
