/*
 * Builds a known client layout, damages an installed copy of it in fixed ways, and compares
 * folders as maps from relative path to content. The damage offsets rely on the layout's paths and
 * sizes, so the two must change together. A folder listing feeds the maps, and an empty difference
 * text means equality. A seeder with an upload limit serves the intact client for as long as its
 * object lives.
 */
#include "E2eClient.h"

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/torrent_info.hpp>

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "engine/MetainfoLoader.h"
#include "support/BesideClient.h"
#include "support/TempDir.h"
#include "support/TestSwarm.h"

namespace fs = std::filesystem;

namespace mendwell::test {

std::vector<ClientFile> E2eLayout() {
  return {
      {"game.bin", 300001},
      {"bin/config.ini", 4000},
      {"bin/engine.dll", 120000},
      {"data/config.ini", 5000},
      {"data/maps/world.pak", 700000},
      {"data/maps/dungeon.pak", 400000},
      {"data/sound/music.pak", 3000000},
      {"data/empty.dat", 0},
      {"patch/patch001.pak", 90000},
      {"readme.txt", 1234},
      {"docs/notes/empty.txt", 0},
  };
}

namespace {

// Overwrites bytes without changing the file's length, provided offset + count stays inside it.
// Opening with both in and out keeps the existing content; a file that cannot be opened is left
// unchanged without an error.
void Corrupt(const fs::path& file, int64_t offset, int64_t count) {
  std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
  io.seekp(offset);
  // The pattern depends only on i: the first three bytes are 7, 138 and 13 (269 & 0xFF).
  for (int64_t i = 0; i < count; ++i) io.put(static_cast<char>((i * 131 + 7) & 0xFF));
}

}  // namespace

DamageSet DamageInstallation(const fs::path& install) {
  DamageSet damage;
  Corrupt(install / "data/maps/world.pak", 1000, 64);
  Corrupt(install / "data/maps/world.pak", 500000, 3);
  CutFile(install / "data/maps/dungeon.pak", 123456);
  Corrupt(install / "bin/engine.dll", 70000, 10);
  // Write permission goes only after the corruption, which needs to open the file for writing.
  fs::permissions(install / "bin/engine.dll",
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  Corrupt(install / "bin/config.ini", 100, 5);
  Corrupt(install / "data/config.ini", 200, 5);
  damage.changedInPlace = {"data/maps/world.pak", "data/maps/dungeon.pak", "bin/engine.dll",
                           "bin/config.ini", "data/config.ini"};
  fs::remove(install / "data/sound/music.pak");
  damage.missing = "data/sound/music.pak";
  AppendBytes(install / "patch/patch001.pak", 5000);
  damage.extended = "patch/patch001.pak";
  fs::remove_all(install / "docs");  // no piece holds a byte of its empty file
  damage.missingFolder = "docs";
  return damage;
}

std::vector<std::string> FilesBelow(const fs::path& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  // The error_code overload turns an absent folder into an empty list; the iterator below would
  // throw.
  if (!fs::is_directory(folder, ec)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(entry.path().lexically_relative(folder).string());
  // Directory iteration has no specified order, so sorting makes the lists comparable.
  std::sort(files.begin(), files.end());
  return files;
}

std::map<std::string, std::string> FolderFiles(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& relative : FilesBelow(root)) {
    if (IsBesideClient(relative)) continue;
    files[relative] = ReadFile(root / relative);
  }
  return files;
}

// Two passes: the first finds missing and differing files, the second extras. Empty folders are
// not in the maps, so their loss goes unreported.
std::string Differences(const std::map<std::string, std::string>& expected,
                        const std::map<std::string, std::string>& actual) {
  std::string text;
  for (const auto& [path, bytes] : expected) {
    const auto found = actual.find(path);
    if (found == actual.end())
      text += "missing " + path + "\n";
    else if (found->second != bytes)
      text += "differs " + path + " (" + std::to_string(found->second.size()) +
              " bytes, expected " + std::to_string(bytes.size()) + ")\n";
  }
  for (const auto& [path, bytes] : actual)
    if (!expected.count(path)) text += "extra " + path + "\n";
  return text;
}

SlowSeeder::SlowSeeder(const fs::path& clientFolder, const std::string& metainfoBytes,
                       int uploadBytesPerSecond) {
  session = StartSeederSession(uploadBytesPerSecond);

  // Loaded the way the repair loads it: a "." name puts the files in the save path.
  TempDir scratch;
  WriteFile(scratch.Path() / "seed.torrent", metainfoBytes);
  auto loaded = LoadMetainfo(scratch.Join("seed.torrent"));
  if (!loaded) throw std::runtime_error("the slow seeder cannot load the metainfo");
  lt::add_torrent_params params;
  params.ti = loaded->info;
  params.save_path = clientFolder.string();
  // Seed mode takes the files as complete without a full check first, so clientFolder must hold
  // the intact client.
  params.flags |= lt::torrent_flags::seed_mode;
  // Read before params is moved from; without a tracker there is no announce to wait for.
  const bool hasTracker = !params.ti->trackers().empty();
  session->add_torrent(std::move(params));
  if (hasTracker && !WaitForFirstAnnounce(*session))
    throw std::runtime_error("the slow seeder did not reach the tracker");
}

SlowSeeder::~SlowSeeder() = default;

}  // namespace mendwell::test
