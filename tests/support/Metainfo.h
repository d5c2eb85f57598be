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
  bool v1Only = true;   // false: hybrid v1+v2, with pad files between the files
  bool v2Only = false;  // v2 piece hashes alone (no v1 file list or hashes); overrides v1Only
  std::string comment = "test client";
  std::string creator = "mendwell tests";
};

struct Metainfo {
  std::string bytes;        // bencoded
  std::string infoHashHex;  // v1
};

// The metainfo of every file below folder (paths relative to folder).
Metainfo MakeMetainfo(const std::filesystem::path& folder, const MetainfoOptions& options);

// A v1 metainfo written by hand, as a maker's own tool or an attacker might: each file is
// its path elements as they stand (nothing cleaned) and its length; the piece hashes are
// zeros. With one file and singleFile, the file is the metainfo's name itself.
struct HandFile {
  std::vector<std::string> path;
  int64_t length = 1;
};
std::string HandMadeMetainfo(const std::string& name, const std::vector<HandFile>& files,
                             bool singleFile = false);

}  // namespace mendwell::test
