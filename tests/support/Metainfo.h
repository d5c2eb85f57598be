// Metainfo files made with libtorrent's create_torrent for the tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace mendwell::test {

struct MetainfoOptions {
  std::string name = ".";  // the info dictionary's name; "" keeps the folder's name
  std::vector<std::string> trackers;
  std::vector<std::string> webSeeds;
  int pieceSize = 16384;
  bool v1Only = true;  // false: hybrid v1+v2, with pad files between the files
  std::string comment = "test client";
  std::string creator = "mendwell tests";
};

struct Metainfo {
  std::string bytes;        // bencoded
  std::string infoHashHex;  // v1
};

// The metainfo of every file below folder (paths relative to folder).
Metainfo MakeMetainfo(const std::filesystem::path& folder, const MetainfoOptions& options);

}  // namespace mendwell::test
