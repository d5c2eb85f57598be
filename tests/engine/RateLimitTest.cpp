// The rate caps hold against real peers on loopback: the engine's average download rate
// from a seeder, and its average upload rate to a leecher, over 10 s stay under the cap
// (10 % allowed for the library's bursts), and the transfer goes on to its end. How close
// to the cap it comes depends on the machine's load, so only that it moves is asserted.
// The client is large enough that neither transfer ends meanwhile at the cap; without it
// the whole client would pass in well under a second.
#include <gtest/gtest.h>

#include <libtorrent/add_torrent_params.hpp>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "engine/MetainfoLoader.h"
#include "support/ClientFolder.h"
#include "support/EngineSetup.h"
#include "support/FreePort.h"
#include "support/TempDir.h"
#include "support/TestSwarm.h"
#include "support/Wait.h"

namespace mendwell::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kCapKiB = 256;
constexpr auto kMeasured = 10s;
// 6 MiB take 24 s at the cap: more than the warm-up and the measured 10 s.
const std::vector<ClientFile> kClient = {{"game.exe", 100000}, {"data/big.pak", 6 << 20}};

// The average rate of a byte counter over kMeasured, once it has been moving for a
// second: the slope of the line that fits its samples best. The library hands out its
// quota in bursts (a few hundred KiB every second or three), so the counter climbs in
// steps; the difference between two samples would depend on where the steps fall.
double AverageRate(const std::function<int64_t()>& bytes) {
  EXPECT_TRUE(WaitUntil([&] { return bytes() > 64 * 1024; }, 60s, 20ms)) << "nothing moved";
  std::this_thread::sleep_for(1s);
  const auto start = Clock::now();
  double n = 0, sumT = 0, sumB = 0, sumTT = 0, sumTB = 0;
  for (auto now = start; now - start < kMeasured; now = Clock::now()) {
    const double t = std::chrono::duration<double>(now - start).count();
    const auto b = static_cast<double>(bytes());
    n += 1, sumT += t, sumB += b, sumTT += t * t, sumTB += t * b;
    std::this_thread::sleep_for(20ms);
  }
  return (n * sumTB - sumT * sumB) / (n * sumTT - sumT * sumT);
}

void ExpectUnderCap(double rate) {
  const double cap = kCapKiB * 1024.0;
  std::printf("measured %.1f KiB/s against a cap of %d\n", rate / 1024, kCapKiB);
  EXPECT_GT(rate, 0.0) << "nothing moved while it was measured";
  EXPECT_LE(rate, 1.1 * cap) << rate / 1024 << " KiB/s against a cap of " << kCapKiB;
}

// The bytes of the client, to which a transfer goes on at the cap (24 s); the wait is
// bounded far above that.
int64_t ClientBytes() {
  int64_t bytes = 0;
  for (const ClientFile& file : kClient) bytes += static_cast<int64_t>(file.size);
  return bytes;
}
constexpr auto kTransferEnd = 180s;

TEST(RateLimit, DownloadFromASeederStaysAtTheCap) {
  TempDir temp;
  const fs::path correct = temp.Path() / "correct";
  const fs::path install = temp.Path() / "install";
  WriteClientFolder(correct, kClient);
  WriteClientFolder(install, {kClient[0]});  // the big file is missing
  TestSwarm swarm(correct);                  // a seeder without an upload limit
  const std::string metainfoPath = temp.Join("client.torrent");
  swarm.WriteMetainfo(metainfoPath);

  TorrentEngine engine;
  engine.SetRateLimits({kCapKiB, 0});
  InitTestEngine(engine, install.string());
  ASSERT_NO_FATAL_FAILURE(CheckInstallation(engine, metainfoPath));
  StartDownload(engine);

  ExpectUnderCap(AverageRate([&] { return engine.TakeSnapshot().totalDownload; }));
  const EngineSnapshot snapshot = engine.TakeSnapshot();
  EXPECT_LT(snapshot.totalDone, snapshot.TotalSize()) << "the download ended inside the measure";
  EXPECT_EQ(snapshot.rateLimits.downloadRateLimit, kCapKiB);
  EXPECT_TRUE(WaitUntil(
      [&] {
        const EngineSnapshot now = engine.TakeSnapshot();
        return now.totalDone == now.TotalSize();
      },
      kTransferEnd, 100ms))
      << "the download did not end";
}

TEST(RateLimit, UploadToALeecherStaysAtTheCap) {
  TempDir temp;
  const fs::path install = temp.Path() / "install";
  const fs::path empty = temp.Path() / "leecher";
  WriteClientFolder(install, kClient);  // complete: the engine seeds once it has checked
  fs::create_directories(empty);
  SwarmOptions options;
  options.seeder = false;
  TestSwarm swarm(install, options);
  const std::string metainfoPath = temp.Join("client.torrent");
  swarm.WriteMetainfo(metainfoPath);

  TorrentEngine engine;
  engine.SetRateLimits({0, kCapKiB});
  InitTestEngine(engine, install.string());
  ASSERT_NO_FATAL_FAILURE(CheckInstallation(engine, metainfoPath));
  StartDownload(engine);

  // A leecher without limits of its own, told of the engine by the tracker. It has an
  // address of its own: the engine's connection to itself, through the tracker, leaves it
  // refusing every later peer from its own address.
  auto leecher = StartSeederSession(0);
  lt::settings_pack own;
  own.set_str(lt::settings_pack::listen_interfaces, "127.0.0.2:" + std::to_string(FreePort()));
  own.set_str(lt::settings_pack::outgoing_interfaces, "127.0.0.2");
  leecher->apply_settings(std::move(own));
  auto loaded = LoadMetainfo(metainfoPath);
  ASSERT_TRUE(loaded);
  lt::add_torrent_params params;
  params.ti = loaded->info;
  params.save_path = empty.string();
  leecher->add_torrent(std::move(params));

  ExpectUnderCap(AverageRate([&] { return engine.TakeSnapshot().totalUpload; }));
  EXPECT_LT(engine.TakeSnapshot().totalUpload, ClientBytes())
      << "the upload ended inside the measure";
  EXPECT_EQ(engine.TakeSnapshot().rateLimits.uploadRateLimit, kCapKiB);
  EXPECT_TRUE(WaitUntil([&] { return engine.TakeSnapshot().totalUpload >= ClientBytes(); },
                        kTransferEnd, 100ms))
      << "the upload did not end";
}

}  // namespace
}  // namespace mendwell::test
