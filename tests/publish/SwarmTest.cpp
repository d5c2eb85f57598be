// A plain libtorrent client downloads a published client from the seeder (through opentracker)
// and, separately, from the web seed alone.
#include <gtest/gtest.h>

#include <functional>

#include <libtorrent/torrent_info.hpp>

#include "publish/ClientFileServer.h"
#include "publish/MetainfoBuilder.h"
#include "publish/PublishError.h"
#include "publish/PublishFixtures.h"
#include "publish/Seeder.h"
#include "publish/TorrentFiles.h"
#include "support/FreePort.h"
#include "support/Opentracker.h"
#include "support/Wait.h"

namespace mendwell::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What a test published: expected contents by relative path, where the folder and metainfo lie,
// and the info-hash to compare with. Both paths are inside the caller's TempDir, which has to
// outlive their use.
struct Published {
  std::map<std::string, std::string> files;
  fs::path folder;
  fs::path metainfo;
  std::string infoHash;
};

// Writes the sample files before building the metainfo from their folder, so files holds what the
// torrent describes. An empty list of trackers or web seeds leaves that source out of the
// metainfo, which is how a test decides where a client can find the data.
Published Publish(const TempDir& dir, const std::vector<std::string>& trackers,
                  const std::vector<std::string>& webSeeds) {
  Published published;
  published.folder = dir.Path() / "client";
  published.files = WriteSampleClient(published.folder);
  publish::MetainfoOptions options;
  options.folder = published.folder;
  options.trackers = trackers;
  options.webSeeds = webSeeds;
  options.pieceSize = 32 * 1024;
  const auto metainfo = publish::MetainfoBuilder(options).Build();
  published.metainfo = dir.Path() / "client.torrent";
  published.infoHash = metainfo.infoHashHex;
  publish::WriteFileAtomically(published.metainfo, metainfo.bytes);
  return published;
}

TEST(SwarmTest, APlainClientDownloadsAFullCopyFromTheSeederThroughOpentracker) {
  // Trackers are part of the info-hash, so the tracker's port is chosen first.
  const int trackerPort = FreePort();
  const std::string announce = "http://127.0.0.1:" + std::to_string(trackerPort) + "/announce";
  TempDir dir;
  const Published published = Publish(dir, {announce}, {});
  // The tracker is given the info-hash, which exists only after Publish, while its port was
  // already fixed in the announce URL. The check below makes sure that the two still agree.
  Opentracker tracker({published.infoHash}, trackerPort);
  ASSERT_EQ(tracker.AnnounceUrl(), announce);

  publish::SeederOptions options;
  options.folder = published.folder;
  options.metainfo = published.metainfo;
  publish::Seeder seeder(options);
  ASSERT_TRUE(seeder.Start());
  EXPECT_GT(seeder.ListenPort(), 0);
  EXPECT_EQ(seeder.InfoHashHex(), published.infoHash);

  TempDir download;
  std::string log;
  ASSERT_TRUE(DownloadWithPlainClient(published.metainfo, download.Path(), 60s, &log)) << log;
  // Comparing whole maps covers paths and contents, the empty file included.
  EXPECT_EQ(ReadDownloadedFiles(published.metainfo, download.Path()), published.files);
  // The library adds up the upload counters once a second.
  EXPECT_TRUE(WaitUntil([&] { return seeder.GetStatus().uploaded > 0; }, 30s));
  bool trackerAnswered = false;
  // One matching event is enough; the others may concern anything else the seeder reported.
  for (const auto& event : seeder.TakeEvents())
    trackerAnswered = trackerAnswered || event.find("received peers") != std::string::npos;
  EXPECT_TRUE(trackerAnswered);
}

TEST(SwarmTest, TheUploadLimitHoldsForAPeerOnLoopback) {
  // Loopback is a local network, which the library exempts from rate limits unless told not to.
  const int trackerPort = FreePort();
  const std::string announce = "http://127.0.0.1:" + std::to_string(trackerPort) + "/announce";
  TempDir dir;
  const Published published = Publish(dir, {announce}, {});
  Opentracker tracker({published.infoHash}, trackerPort);
  publish::SeederOptions options;
  options.folder = published.folder;
  options.metainfo = published.metainfo;
  options.seedMode = true;
  options.uploadRateLimit = 32 * 1024;
  publish::Seeder seeder(options);
  ASSERT_TRUE(seeder.Start());

  std::int64_t clientBytes = 0;
  for (const auto& [path, bytes] : published.files)
    clientBytes += static_cast<std::int64_t>(bytes.size());
  // With 2,474,392 bytes the bound at the end is 618,598, about six times the 98,304 bytes that 32
  // KiB/s allows in three seconds. That leaves room for bursts, yet an unlimited transfer would go
  // past it.
  ASSERT_GT(clientBytes, 2 * 1024 * 1024);
  // Unlimited, loopback carries the whole client in well under a second; at 32 KiB/s three
  // seconds bring about 100 KiB. A slow machine can only bring less.
  TempDir download;
  const PlainDownloadWindow window = ReceiveDuring(published.metainfo, download.Path(), 3s, 60s);
  // Without this check a client that never got a byte would pass, since 0 is below the limit as
  // well.
  ASSERT_TRUE(window.started);
  EXPECT_FALSE(window.finished);
  EXPECT_LT(window.received, clientBytes / 4);
}

TEST(SwarmTest, APlainClientDownloadsAFullCopyFromTheWebSeedAlone) {
  const int httpPort = FreePort();
  TempDir dir;
  // No tracker is named and no seeder runs, so the HTTP server is the only source. Its port is
  // chosen first because the web seed URL is written into the metainfo.
  const Published published =
      Publish(dir, {}, {"http://127.0.0.1:" + std::to_string(httpPort) + "/files/"});
  publish::ClientFileServerOptions options;
  options.folder = published.folder;
  options.metainfo = published.metainfo;
  options.port = httpPort;
  publish::ClientFileServer server(options);
  server.Start();

  TempDir download;
  std::string log;
  ASSERT_TRUE(DownloadWithPlainClient(published.metainfo, download.Path(), 60s, &log)) << log;
  EXPECT_EQ(ReadDownloadedFiles(published.metainfo, download.Path()), published.files);
}

// Each case damages a fresh copy after its metainfo was built, expects Start to throw a mismatch,
// and compares the files before and after to show that the seeder repaired or changed nothing.
TEST(SwarmTest, TheSeederRefusesAFolderThatDiffersFromTheMetainfoAndLeavesItAlone) {
  struct Case {
    std::string label;
    std::function<void(const fs::path&)> damage;
  };
  const std::vector<Case> cases = {
      {"a changed byte",
       [](const fs::path& folder) {
         std::string bytes = ReadFile(folder / "data/big.pak");
         // Flips the lowest bit of one byte. The file keeps its size, so only a check of the
         // contents can notice it.
         bytes[100000] ^= 1;
         WriteFile(folder / "data/big.pak", bytes);
       }},
      {"a missing file", [](const fs::path& folder) { fs::remove(folder / "data/maps/one.map"); }},
      {"a short file",
       [](const fs::path& folder) { fs::resize_file(folder / "client.exe", 1000); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const Published published = Publish(dir, {}, {});
    c.damage(published.folder);
    // Taken after the damage, so it records the damaged state; a removed file gets no entry.
    std::map<std::string, std::string> before;
    for (const auto& [path, bytes] : published.files)
      if (fs::exists(published.folder / path)) before[path] = ReadFile(published.folder / path);

    publish::SeederOptions options;
    options.folder = published.folder;
    options.metainfo = published.metainfo;
    publish::Seeder seeder(options);
    try {
      seeder.Start();
      // Reached only when Start did not throw. The failure is not fatal, so the remaining checks
      // and cases still run.
      ADD_FAILURE() << "seeding a folder that does not match";
    } catch (const publish::PublishError& e) {
      EXPECT_EQ(e.Kind(), publish::ErrorKind::kMismatch) << e.what();
    }
    // Stopping before the second snapshot lets it include anything written up to the shutdown.
    seeder.Stop();
    std::map<std::string, std::string> after;
    for (const auto& [path, bytes] : published.files)
      if (fs::exists(published.folder / path)) after[path] = ReadFile(published.folder / path);
    // A recreated file would show up as an extra entry in after, a repaired one as different
    // contents.
    EXPECT_EQ(after, before);
  }
}

TEST(SwarmTest, TheSeederStartsAtOnceInSeedModeAndReportsABusyPort) {
  TempDir dir;
  const Published published = Publish(dir, {}, {});
  publish::SeederOptions options;
  options.folder = published.folder;
  options.metainfo = published.metainfo;
  options.seedMode = true;
  publish::Seeder first(options);
  ASSERT_TRUE(first.Start());
  // Asked right after Start, without a wait: in seed mode the seeder has to report seeding
  // immediately.
  EXPECT_TRUE(first.GetStatus().seeding);

  // Takes the port that first holds; first stays alive to the end of the test, so the port is
  // still taken when second starts.
  options.listenPort = first.ListenPort();
  publish::Seeder second(options);
  try {
    second.Start();
    ADD_FAILURE() << "listening on a taken port";
  } catch (const publish::PublishError& e) {
    // The kind matters, not just the throw: a busy port has to be distinguishable from a folder
    // that does not match.
    EXPECT_EQ(e.Kind(), publish::ErrorKind::kNetwork) << e.what();
  }
}

}  // namespace
}  // namespace mendwell::test
