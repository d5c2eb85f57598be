// A peer that sends corrupt pieces: it seeds a copy whose bytes are wrong (without a
// check, so it offers every piece). The installation is repaired from the web seed all
// the same, byte for byte, and the bytes that failed the hash check show on the
// download page as "失败数量".
#include <gtest/gtest.h>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_info.hpp>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/NumberText.h"
#include "engine/TorrentEngine.h"
#include "support/ClientFolder.h"
#include "support/EngineSetup.h"
#include "support/FreePort.h"
#include "support/TempDir.h"
#include "support/TestSwarm.h"
#include "support/Wait.h"

namespace mendwell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<test::ClientFile> Layout() {
  return {{"game.exe", 900000}, {"data/a.pak", 2000000}, {"data/b.pak", 700001}};
}

// A seeding session on loopback for the files below folder. It checks them, and once it
// seeds, every file it should lie about has its bytes turned over on the disk: the library
// reads pieces from the disk for each request and does not check them again.
std::unique_ptr<lt::session> StartLyingSeeder(const std::string& metainfo, const fs::path& folder,
                                              const std::vector<std::string>& lies) {
  lt::settings_pack pack;
  pack.set_str(lt::settings_pack::listen_interfaces,
               "127.0.0.1:" + std::to_string(test::FreePort()));
  pack.set_bool(lt::settings_pack::enable_dht, false);
  pack.set_bool(lt::settings_pack::enable_lsd, false);
  pack.set_bool(lt::settings_pack::enable_upnp, false);
  pack.set_bool(lt::settings_pack::enable_natpmp, false);
  pack.set_int(lt::settings_pack::alert_mask, lt::alert_category::status);
  auto session = std::make_unique<lt::session>(lt::session_params(std::move(pack)));
  lt::add_torrent_params params;
  params.ti = std::make_shared<lt::torrent_info>(
      lt::span<const char>(metainfo.data(), static_cast<long>(metainfo.size())), lt::from_span);
  params.save_path = folder.string();
  params.flags = {};  // neither paused nor auto-managed: check, then seed
  lt::torrent_handle handle = session->add_torrent(std::move(params));
  // Seeding, and announced to the tracker, so that the client hears of it.
  if (!test::WaitUntil(
          [&] {
            const lt::torrent_status status = handle.status();
            return status.is_seeding && !status.current_tracker.empty();
          },
          60s, 10ms))
    return nullptr;
  for (const std::string& file : lies)
    for (int64_t offset = 0; offset < static_cast<int64_t>(fs::file_size(folder / file));
         offset += 4096)
      test::FlipByte(folder / file, offset);
  return session;
}

TEST(BadPeerTest, CorruptPiecesAreNeverKeptAndShowAsFailedBytes) {
  test::TempDir temp;
  const fs::path correct = temp.Path() / "correct";
  const fs::path lying = temp.Path() / "lying";
  const fs::path install = temp.Path() / "game";
  test::WriteClientFolder(correct, Layout());
  test::SwarmOptions options;
  options.pieceSize = 262144;
  options.seeder = false;
  options.webSeed = true;
  test::TestSwarm swarm(correct, options);

  // The lying peer sends wrong bytes in every piece of the files the installation lacks.
  test::CopyFolder(correct, lying);
  auto liar = StartLyingSeeder(swarm.MetainfoBytes(), lying, {"data/a.pak", "data/b.pak"});
  ASSERT_TRUE(liar) << "the lying peer did not start seeding";

  test::CopyFolder(correct, install);
  fs::remove(install / "data/a.pak");
  test::CutFile(install / "data/b.pak", 1000);
  swarm.WriteMetainfo(temp.Path() / "client.torrent");

  TorrentEngine engine;
  test::InitTestEngine(engine, install.string());
  ASSERT_TRUE(engine.AddTorrent((temp.Path() / "client.torrent").string()));
  engine.ResumeTorrent();
  ASSERT_TRUE(test::WaitUntil([&] { return engine.IsCheckingDone(); }, 60s, 10ms));
  engine.ResumeTorrent();
  ASSERT_TRUE(
      test::WaitUntil([&] { return engine.session.GetStateName() == "seeding"; }, 120s, 20ms))
      << "the repair did not finish; state " << engine.session.GetStateName();

  for (const auto& file : Layout())
    EXPECT_EQ(test::FileSha1(install / file.path), test::FileSha1(correct / file.path))
        << file.path;
  const int64_t failed = engine.session.GetFailedBytes();
  EXPECT_GE(failed, 262144) << "no corrupt piece was received";
  std::string shown;
  for (const auto& [label, value] : engine.GetDownloadInfoRows())
    if (label == "失败数量") shown = value;
  EXPECT_EQ(shown.rfind(FloatText(static_cast<float>(failed / 1048576.0)) + "MB", 0), 0u) << shown;
  EXPECT_NE(shown.rfind("0MB", 0), 0u) << shown;
  engine.StopTorrent();
}

}  // namespace
}  // namespace mendwell
