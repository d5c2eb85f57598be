#include "engine/MetainfoLoader.h"

#include <libtorrent/bdecode.hpp>
#include <libtorrent/read_resume_data.hpp>

#include <vector>

#include "config/DownloadTorrentFile.h"
#include "fs/FileHelpers.h"
#include "fs/Paths.h"

namespace mendwell {

namespace {

// A metainfo holds about one token per 6 bytes (500,000 files: 5.5 million tokens in 34 MB);
// the library's default of 2 million would refuse such a client. Each token takes 8 bytes.
constexpr int kMaxMetainfoTokens = static_cast<int>(kMaxMetainfoBytes / 4);
constexpr int kMaxMetainfoDepth = 100;  // the library's default
// The most a metainfo or fast-resume file read here may hold: none is larger than a metainfo.
constexpr uint64_t kReadLimit = static_cast<uint64_t>(kMaxMetainfoBytes);

// The string of a dictionary's key, its ".utf-8" form first, as the library reads it.
std::string PreferUtf8(const lt::bdecode_node& dict, const char* key) {
  const std::string utf8Key = std::string(key) + ".utf-8";
  if (const lt::bdecode_node utf8 = dict.dict_find_string(utf8Key); utf8)
    return std::string(utf8.string_value());
  return std::string(dict.dict_find_string_value(key));
}

std::string MetainfoName(const lt::bdecode_node& root) {
  const lt::bdecode_node info = root.dict_find_dict("info");
  if (!info) return {};
  return PreferUtf8(info, "name");
}

// One entry's path elements joined by '/'; the utf-8 list first, as the library reads it.
std::string JoinedPath(const lt::bdecode_node& entry) {
  lt::bdecode_node elements = entry.dict_find_list("path.utf-8");
  if (!elements) elements = entry.dict_find_list("path");
  std::string path;
  // An entry with neither list leaves the node empty, and the loop ends at once with an empty
  // path.
  for (int i = 0; elements && i < elements.list_size(); ++i) {
    if (!path.empty()) path += '/';
    path += std::string(elements.list_string_value_at(i));
  }
  return path;
}

// Paths as the v1 file list spells them, pad files left out (see LoadedMetainfo).
std::vector<std::string> NamedPaths(const lt::bdecode_node& root, const std::string& name) {
  std::vector<std::string> paths;
  const lt::bdecode_node info = root.dict_find_dict("info");
  if (!info) return paths;
  const lt::bdecode_node files = info.dict_find_list("files");
  if (!files) {
    if (info.dict_find_int("length")) paths.push_back(name);  // one file: the name is its path
    return paths;
  }
  // Elements "data" and "a.bin" become "game/data/a.bin" under the name "game", but "data/a.bin"
  // under ".".
  const std::string lead = name == "." ? std::string() : name + "/";
  for (int i = 0; i < files.list_size(); ++i) {
    const lt::bdecode_node entry = files.list_at(i);
    if (entry.type() != lt::bdecode_node::dict_t) continue;
    // The letter p in "attr" marks a pad file, which holds only filler for alignment.
    if (std::string(entry.dict_find_string_value("attr")).find('p') != std::string::npos) continue;
    paths.push_back(lead + JoinedPath(entry));
  }
  return paths;
}

// Drops the first level ("<info-hash>/") of every file path.
void PutFilesInSavePath(lt::torrent_info& ti) {
  const lt::file_storage& fs = ti.files();
  const std::string level = ti.name();
  for (lt::file_index_t i : fs.file_range()) {
    const std::string path = fs.file_path(i);
    // The separator test keeps level "ab" from matching "abc/x", and the length test makes sure
    // that something remains after the cut: "ab/x" becomes "x", while "ab/" stays as it is.
    if (path.size() > level.size() + 1 && path.compare(0, level.size(), level) == 0 &&
        (path[level.size()] == '/' || path[level.size()] == '\\'))
      ti.rename_file(i, path.substr(level.size() + 1));
  }
}

}  // namespace

std::optional<LoadedMetainfo> LoadMetainfo(const std::string& torrentPath) {
  const auto bytes = ReadWholeFile(torrentPath, kReadLimit);
  if (!bytes) return std::nullopt;
  return DecodeMetainfo(std::string_view(bytes->data(), bytes->size()));
}

std::optional<LoadedMetainfo> DecodeMetainfo(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  lt::error_code ec;
  if (bytes.size() > static_cast<size_t>(kMaxMetainfoBytes)) return std::nullopt;
  const lt::bdecode_node root = lt::bdecode(lt::span<const char>(bytes.data(), bytes.size()), ec,
                                            nullptr, kMaxMetainfoDepth, kMaxMetainfoTokens);
  if (ec || root.type() != lt::bdecode_node::dict_t) return std::nullopt;
  auto info = std::make_shared<lt::torrent_info>(root, ec);
  if (ec || !info->is_valid() || info->num_files() <= 0) return std::nullopt;
  LoadedMetainfo loaded;
  loaded.name = MetainfoName(root);
  loaded.namedPaths = NamedPaths(root, loaded.name);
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
    const std::string path = JoinPath(saveDir, name + ".fastresume");
    const auto bytes = ReadWholeFile(path, kReadLimit);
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
