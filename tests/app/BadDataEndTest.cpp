// A repair whose only source serves one piece wrong every time ends by itself: the log
// page names the source of each failed piece, the message says the sources sent damaged
// data, the installation is put back as it was and the process ends with 255. One case
// for a peer (a real libtorrent seeder, dropped by the library after the bad piece), one
// for a web seed (an HTTP server the library keeps asking). The repair runs in a child
// process forked before any thread, with a short stall bound.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/RepairConfig.h"
#include "engine/MetainfoLoader.h"
#include "support/ClientFolder.h"
#include "support/CorruptSeeder.h"
#include "support/DialogState.h"
#include "support/FreePort.h"
#include "support/HttpTestServer.h"
#include "support/Metainfo.h"
#include "support/Opentracker.h"
#include "support/RecordingFrontend.h"
#include "support/RepairChild.h"
#include "support/TempDir.h"
#include "support/Wait.h"

namespace mendwell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ReadFile;

constexpr int kPieceSize = 64 * 1024;

std::vector<test::ClientFile> Layout() {
  return {{"game.exe", 300000}, {"data/a.pak", 400000}, {"data/b.pak", 200001}};
}

// The piece and file offset of data/a.pak's byte 100000.
constexpr int64_t kDamagedAt = 100000;

class BadDataEndTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    test::WriteClientFolder(correct, Layout());
    test::CopyFolder(correct, install);
    test::FlipByte(install / "data/a.pak", kDamagedAt);  // one bad piece to fetch
    for (const auto& entry : fs::recursive_directory_iterator(install))
      if (entry.is_regular_file())
        before[fs::relative(entry.path(), install).string()] = ReadFile(entry.path());
    const int listenPort = test::FreePortRange(11);
    child = std::make_unique<test::RepairChild>(go, [this, listenPort] { Repair(listenPort); });
  }

  // The child: the repair with a stall bound of 3 s; the log page goes to a file when the
  // failure's box shows.
  void Repair(int listenPort) {
    SetInstallDirOverride(install.string());
    test::RecordingFrontend frontend(temp.Join("record.txt"));
    std::atomic<CMendwellDlg*> shown{nullptr};
    const std::string logFile = temp.Join("log.txt");
    frontend.SetAnswerer([&](const test::RecordedBox&) {
      if (CMendwellDlg* dlg = shown.load()) {
        std::ofstream out(logFile);
        for (const ui::ListRow& row : dlg->controls.msgInfoPage.listCtrl.Rows())
          if (row.cells.size() > 1) out << row.cells[1] << '\n';
      }
      return ui::MessageAnswer::Ok;
    });
    CMendwellDlg dlg(frontend);
    shown.store(&dlg);
    StateOf(dlg).engine.session.settings.listenPort = listenPort;
    StateOf(dlg).engine.session.settings.bindToInterface = "127.0.0.1";
    StateOf(dlg).passMemory.badData.SetLimits({10, 3s});
    dlg.OnInitDialog();
    std::this_thread::sleep_for(150s);  // the repair ends the process long before
    std::_Exit(72);
  }

  // The piece holding data/a.pak's damaged byte, from the metainfo.
  int DamagedPiece(const std::string& metainfoBytes) {
    test::WriteFile(temp.Path() / "client.torrent", metainfoBytes);
    const auto loaded = LoadMetainfo(temp.Join("client.torrent"));
    const lt::file_storage& files = loaded->info->files();
    for (lt::file_index_t i : files.file_range())
      if (files.file_path(i) == "data/a.pak")
        return static_cast<int>((files.file_offset(i) + kDamagedAt) / kPieceSize);
    return -1;
  }

  void WriteConfig(const std::string& metainfoUrl) {
    test::WriteFile(install / "qn_mw_cfg.xml",
                    "<root><infoRefreshInt>50</infoRefreshInt><torrentURL>" + metainfoUrl +
                        "</torrentURL><torrentSavename>client.torrent</torrentSavename></root>");
  }

  test::TempDir temp;
  fs::path correct = temp.Path() / "correct";
  fs::path install = temp.Path() / "game";
  fs::path go = temp.Path() / "go";
  std::map<std::string, std::string> before;
  std::unique_ptr<test::RepairChild> child;
};

TEST_P(BadDataEndTest, OnePieceServedWrongEndsTheRepairWithARestore) {
  const bool webSeed = GetParam();
  test::HttpTestServer http;
  test::MetainfoOptions options;
  options.pieceSize = kPieceSize;
  std::unique_ptr<test::Opentracker> tracker;
  std::unique_ptr<test::CorruptSeeder> badPeer;
  const fs::path served = temp.Path() / "served";
  std::string expectedSource;
  if (webSeed) {
    options.webSeeds = {http.Url("/seed/")};
  } else {
    options.trackers = {"http://127.0.0.1:" + std::to_string(test::FreePort()) + "/announce"};
  }
  const test::Metainfo metainfo = test::MakeMetainfo(correct, options);
  const int piece = DamagedPiece(metainfo.bytes);
  ASSERT_GE(piece, 0);
  if (webSeed) {
    // The web seed's copy has its own wrong byte in the same piece.
    test::CopyFolder(correct, served);
    test::FlipByte(served / "data/a.pak", kDamagedAt + 7);
    http.Get("/seed/" + metainfo.infoHashHex + "/(.+)",
             [served](const httplib::Request& req, httplib::Response& res) {
               const std::string relative = req.matches[1].str();
               if (relative.find("..") != std::string::npos) {
                 res.status = 404;
                 return;
               }
               test::RespondWithFile(served / relative, res);
             });
    expectedSource = options.webSeeds[0];
  }
  http.Get("/client.torrent",
           [bytes = metainfo.bytes](const httplib::Request&, httplib::Response& res) {
             res.set_content(bytes, "application/x-bittorrent");
           });
  http.Start();
  if (!webSeed) {
    const int trackerPort =
        std::stoi(options.trackers[0].substr(options.trackers[0].rfind(':') + 1));
    tracker = std::make_unique<test::Opentracker>(std::vector{metainfo.infoHashHex}, trackerPort);
    badPeer = std::make_unique<test::CorruptSeeder>(correct, metainfo.bytes,
                                                    [piece](int p) { return p == piece; });
    ASSERT_EQ(badPeer->CorruptPieces(), std::vector<int>{piece});
    expectedSource = "127.0.0.1:";
  }
  WriteConfig(http.Url("/client.torrent"));
  test::WriteFile(go, "go");

  // The bad peer announces again now and then, so that it learns of the repair too.
  int exitCode = -1;
  test::WaitUntil(
      [&] {
        if (badPeer) badPeer->Reannounce();
        exitCode = child->Wait(1s);
        return exitCode != -1;
      },
      170s, 0ms);
  ASSERT_EQ(exitCode, 255);

  const test::FrontendRecord record = test::RecordingFrontend::ReadRecord(temp.Join("record.txt"));
  ASSERT_EQ(record.boxes.size(), 2u);
  EXPECT_EQ(record.boxes[0].text, kBadDataText);
  EXPECT_EQ(record.boxes[0].kind, ui::MessageKind::Failure);
  EXPECT_EQ(record.boxes[1].kind, ui::MessageKind::Restored);  // then: as it was before
  EXPECT_EQ(record.exitCode, -1);
  // The log page says which piece of which file failed and who sent it.
  const std::string log = ReadFile(temp.Path() / "log.txt");
  const std::string failed = "文件data/a.pak的数据（区块" + std::to_string(piece) +
                             "）校验失败，数据来源：" + expectedSource;
  EXPECT_NE(log.find(failed), std::string::npos) << log;
  // Put back as it was; the journal and its folder are gone.
  for (const auto& [name, bytes] : before) EXPECT_EQ(ReadFile(install / name), bytes) << name;
  EXPECT_FALSE(fs::exists(install / "zq5backup"));
}

INSTANTIATE_TEST_SUITE_P(Sources, BadDataEndTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "WebSeed" : "Peer";
                         });

}  // namespace
}  // namespace mendwell
