#include "engine/MetainfoLoader.h"

#include <libtorrent/bdecode.hpp>
#include <libtorrent/read_resume_data.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fs/FileHelpers.h"

namespace mendwell {

namespace {

// Whole file, or empty on any failure (also for an over-large file).
std::optional<std::vector<char>> ReadWholeFile(const std::string& path) {
  constexpr std::uintmax_t kLimit = 512ull << 20;
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > kLimit) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

std::string MetainfoName(const lt::bdecode_node& root) {
  const lt::bdecode_node info = root.dict_find_dict("info");
  if (!info) return {};
  std::string name(info.dict_find_string_value("name.utf-8"));
  if (name.empty()) name = std::string(info.dict_find_string_value("name"));
  return name;
}

// Drops the first level ("<info-hash>/") of every file path.
void PutFilesInSavePath(lt::torrent_info& ti) {
  const lt::file_storage& fs = ti.files();
  const std::string level = ti.name();
  for (lt::file_index_t i : fs.file_range()) {
    const std::string path = fs.file_path(i);
    if (path.size() > level.size() + 1 && path.compare(0, level.size(), level) == 0 &&
        (path[level.size()] == '/' || path[level.size()] == '\\'))
      ti.rename_file(i, path.substr(level.size() + 1));
  }
}

}  // namespace

std::optional<LoadedMetainfo> LoadMetainfo(const std::string& torrentPath) {
  const auto bytes = ReadWholeFile(torrentPath);
  if (!bytes) return std::nullopt;
  return DecodeMetainfo(std::string_view(bytes->data(), bytes->size()));
}

std::optional<LoadedMetainfo> DecodeMetainfo(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  lt::error_code ec;
  const lt::bdecode_node root = lt::bdecode(lt::span<const char>(bytes.data(), bytes.size()), ec);
  if (ec || root.type() != lt::bdecode_node::dict_t) return std::nullopt;
  auto info = std::make_shared<lt::torrent_info>(root, ec);
  if (ec || !info->is_valid() || info->num_files() <= 0) return std::nullopt;
  LoadedMetainfo loaded;
  loaded.name = MetainfoName(root);
  bool anyFile = false;
  for (lt::file_index_t i : info->files().file_range())
    if (!info->files().pad_file_at(i)) anyFile = true;
  if (!anyFile) return std::nullopt;
  if (loaded.name == ".") {
    PutFilesInSavePath(*info);
    loaded.recordPrefix = std::string(".") + kSeparator;
  }
  loaded.info = std::move(info);
  return loaded;
}

std::optional<lt::add_torrent_params> ReadFastResume(const std::string& saveDir,
                                                     const std::string& name) {
  try {
    const std::string path = (std::filesystem::path(saveDir) / (name + ".fastresume")).string();
    const auto bytes = ReadWholeFile(path);
    if (!bytes || bytes->empty()) return std::nullopt;
    lt::error_code ec;
    lt::add_torrent_params params = lt::read_resume_data(*bytes, ec);
    if (ec) return std::nullopt;
    return params;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace mendwell
