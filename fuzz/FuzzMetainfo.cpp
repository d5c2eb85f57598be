// The loading path of AddTorrent: the metainfo file, the fast-resume file named after
// the torrent, and the catalogue built from the metainfo. The input is the metainfo,
// optionally followed by the marker "\n#fastresume#\n" and the fast-resume bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzScratch.h"
#include "engine/MetainfoLoader.h"
#include "engine/TorrentCatalog.h"

namespace {
constexpr std::string_view kMarker = "\n#fastresume#\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = mendwell::fuzz::ScratchFolder();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find(kMarker);
  const std::string_view metainfo = input.substr(0, split);
  const std::string_view resume =
      split == std::string_view::npos ? std::string_view() : input.substr(split + kMarker.size());

  const std::string torrentPath = dir + "/client.torrent";
  mendwell::fuzz::WriteFile(torrentPath, reinterpret_cast<const uint8_t*>(metainfo.data()),
                            metainfo.size());
  auto loaded = mendwell::LoadMetainfo(torrentPath);
  if (!loaded) return 0;
  // The fast-resume file is only written where the torrent's name makes a plain file
  // name in the scratch folder; the loader itself must cope with any name.
  const std::string& name = loaded->name;
  const bool plainName = !name.empty() && name.size() < 200 && name != "." && name != ".." &&
                         name.find('/') == std::string::npos &&
                         name.find('\0') == std::string::npos;
  if (plainName && !resume.empty())
    mendwell::fuzz::WriteFile(dir + "/" + name + ".fastresume",
                              reinterpret_cast<const uint8_t*>(resume.data()), resume.size());
  (void)mendwell::ReadFastResume(dir, name);
  if (plainName && !resume.empty()) std::remove((dir + "/" + name + ".fastresume").c_str());
  auto catalog = mendwell::TorrentCatalog::Build(*loaded->info, name, loaded->recordPrefix, dir);
  volatile size_t sink = catalog ? catalog->files.size() + catalog->byPath.size() : 0;
  (void)sink;
  return 0;
}
