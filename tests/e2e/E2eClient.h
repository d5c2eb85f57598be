// The client, the damage set and the comparisons of the end-to-end tests.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <libtorrent/session.hpp>

#include "support/ClientFolder.h"

namespace mendwell::test {

// Nested folders, one name in two folders, a 0-byte file and one big file that the
// damage removes, so that a slow seeder keeps the download going for a while.
std::vector<ClientFile> E2eLayout();

// What the damage set did to an installation.
struct DamageSet {
  std::vector<std::string> changedInPlace;  // corrupted, truncated, read-only: backed up
  std::string missing;                      // deleted
  std::string extended;                     // extra bytes appended
  std::string missingFolder;                // deleted with the empty file in it
};

// Corrupted pieces, a missing file, a truncated file, a file with extra bytes, a
// read-only corrupted file, two corrupted files with one name in two folders, and a
// missing folder with an empty file.
DamageSet DamageInstallation(const std::filesystem::path& install);

// Relative path -> content of every file below root, without the configuration file
// and without the backup folder.
std::map<std::string, std::string> FolderFiles(const std::filesystem::path& root);

// The paths whose presence or bytes differ between two folder maps ("" when equal).
std::string Differences(const std::map<std::string, std::string>& expected,
                        const std::map<std::string, std::string>& actual);

// Every file below folder (relative paths); empty when there is no such folder.
std::vector<std::string> FilesBelow(const std::filesystem::path& folder);

// A seeder whose upload limit holds on loopback too (the library exempts local peers
// from rate limits unless told otherwise). It announces to the metainfo's trackers.
class SlowSeeder {
 public:
  SlowSeeder(const std::filesystem::path& clientFolder, const std::string& metainfoBytes,
             int uploadBytesPerSecond);
  ~SlowSeeder();

 private:
  std::unique_ptr<lt::session> session;
};

}  // namespace mendwell::test
