// Lists the regular files of a client folder, in a fixed order, for the metainfo.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mendwell::publish {

struct ClientFile {
  std::string relativePath;  // '/'-separated, inside the client folder
  std::int64_t size = 0;
};

struct ClientFolderListing {
  std::vector<ClientFile> files;     // sorted by relativePath, byte by byte
  std::vector<std::string> skipped;  // symbolic links and special files, never published
  std::int64_t totalSize = 0;
};

// The repair's backup folder inside an installation: never part of a client.
inline constexpr const char* kBackupFolderName = "zq5backup";

// Walks the folder without following links. Leaves out the top-level backup folder and every file
// whose absolute path is in `excluded` (such as the metainfo being written into the folder).
// Throws PublishError(kBadInput) when the folder is missing, not a folder, unreadable or holds no
// bytes at all.
ClientFolderListing ListClientFolder(const std::filesystem::path& folder,
                                     const std::vector<std::filesystem::path>& excluded = {});

}  // namespace mendwell::publish
