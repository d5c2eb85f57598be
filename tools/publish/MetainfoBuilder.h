// Makes the v1 (or hybrid v1 + v2) metainfo of a client folder: the files lie directly in the
// installation folder (name "."), with the maker's trackers and web seeds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace mendwell::publish {

struct MetainfoOptions {
  std::filesystem::path folder;
  std::vector<std::string> trackers;  // one tier each, in the given order
  std::vector<std::string> webSeeds;  // HTTP URLs (BEP 19), ending in '/'
  int pieceSize = 0;                  // 0: chosen by the client's size
  std::string name = ".";             // "." puts the files straight into the installation folder
  std::string comment;
  std::string creator;
  bool hybrid = false;  // v1 + v2, with pad files that align each file to a piece
  // Files that must not go into the metainfo, such as the metainfo file itself.
  std::vector<std::filesystem::path> excluded;
};

struct Metainfo {
  std::vector<char> bytes;  // the bencoded metainfo file
  std::string infoHashHex;  // v1
  int pieceSize = 0;
  int numPieces = 0;
  int numFiles = 0;
  std::int64_t totalSize = 0;        // of the client's files (without pad files)
  std::vector<std::string> skipped;  // links and special files left out
};

class MetainfoBuilder {
 public:
  // Called while hashing: pieces hashed so far, pieces in all.
  using Progress = std::function<void(int done, int total)>;

  explicit MetainfoBuilder(MetainfoOptions options);

  // Hashes the folder and returns the metainfo, checked by loading it back.
  // Throws PublishError(kBadInput) for a bad folder or option.
  Metainfo Build(const Progress& progress = {}) const;

 private:
  MetainfoOptions options_;
};

// Writes the file through a temporary file in the same folder and a rename, so that a reader never
// sees half a metainfo. Throws PublishError(kOutput).
void WriteFileAtomically(const std::filesystem::path& file, const std::vector<char>& bytes);

// Fails early, before any hashing, when the file cannot be created. Throws PublishError(kOutput).
void CheckWritable(const std::filesystem::path& file);

}  // namespace mendwell::publish
