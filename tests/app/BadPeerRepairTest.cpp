// A whole repair through the main dialog while a peer serves corrupt pieces. The bad
// peer is a real libtorrent seeder over a copy of the client with changed bytes; the
// correct bytes come from a web seed, which holds back its answers until the download
// page has shown failed bytes, so the corrupt pieces must arrive first. The repair runs in
// a child process forked before any thread.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "config/RepairConfig.h"
#include "engine/MetainfoLoader.h"
#include "repair/refresh/RefreshPass.h"
#include "support/ClientFolder.h"
#include "support/CorruptSeeder.h"
#include "support/DialogState.h"
#include "support/FreePort.h"
#include "support/HttpTestServer.h"
#include "support/Metainfo.h"
#include "support/Opentracker.h"
#include "support/RecordingFrontend.h"
#include "support/RepairChild.h"
#include "support/SessionFacts.h"
#include "support/TempDir.h"
#include "support/Wait.h"

namespace mendwell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ReadFile;
using test::RepairChild;

constexpr int kPieceSize = 256 * 1024;  // one failed piece shows as 0.2MB on the page
const char* const kFailedRow = "失败数量";

// Three damaged files among nine intact ones: whatever order the metainfo lists them
// in, some intact files share no piece with a damaged byte.
std::vector<test::ClientFile> Layout() {
  return {
      {"game.exe", 700000},      {"readme.txt", 1234},         {"data/big.pak", 3000000},
      {"data/a.pak", 400000},    {"data/maps/c.map", 900001},  {"data/maps/empty.dat", 0},
      {"sound/d.snd", 600000},   {"video/intro.bik", 1500000}, {"bin/tool1.dll", 800000},
      {"bin/tool2.dll", 800000}, {"music/m1.ogg", 800000},     {"music/m2.ogg", 800000},
  };
}

// Damaged bytes per file: first and last offset.
const char* const kMissing = "data/big.pak";
const std::map<std::string, std::pair<int64_t, int64_t>> kDamage = {
    {"game.exe", {1000, 1000}},             // one changed byte
    {"data/maps/c.map", {100000, 900000}},  // cut to 100000 bytes
    {"data/big.pak", {0, 2999999}},         // missing
};

void DamageInstallation(const fs::path& install) {
  test::FlipByte(install / "game.exe", 1000);
  test::CutFile(install / "data/maps/c.map", 100000);
  fs::remove(install / kMissing);
}

// The pieces that hold damaged bytes; with presentOnly, only those of files that are
// still there (not of the missing one).
std::set<int64_t> DamagedPieces(const lt::file_storage& files, bool presentOnly) {
  std::set<int64_t> pieces;
  for (lt::file_index_t i : files.file_range()) {
    auto found = kDamage.find(files.file_path(i));
    if (found == kDamage.end() || (presentOnly && found->first == kMissing)) continue;
    const int64_t offset = files.file_offset(i);
    for (int64_t p = (offset + found->second.first) / kPieceSize;
         p <= (offset + found->second.second) / kPieceSize; ++p)
      pieces.insert(p);
  }
  return pieces;
}

// The files that share no piece with a damaged byte: nothing may ever write them.
std::vector<std::string> FilesOutsideDamagedPieces(const lt::file_storage& files) {
  const std::set<int64_t> damagedPieces = DamagedPieces(files, false);
  std::vector<std::string> untouched;
  for (lt::file_index_t i : files.file_range()) {
    const int64_t offset = files.file_offset(i);
    const int64_t size = files.file_size(i);
    if (size == 0) continue;
    const auto first = damagedPieces.lower_bound(offset / kPieceSize);
    if (first == damagedPieces.end() || *first > (offset + size - 1) / kPieceSize)
      untouched.push_back(files.file_path(i));
  }
  return untouched;
}

// The text of the download page's failed-bytes row ("" before the first pass).
std::string FailedRowText(const CMendwellDlg& dlg) {
  return dlg.controls.downInfoPage.listCtrl.ReadRows([](const std::vector<ui::ListRow>& rows) {
    for (const ui::ListRow& row : rows)
      if (row.cells.size() > 1 && row.cells[0] == kFailedRow) return row.cells[1];
    return std::string();
  });
}

struct Paths {
  test::TempDir temp;
  fs::path correct = temp.Path() / "correct";
  fs::path install = temp.Path() / "game";
  fs::path go = temp.Path() / "go";
  fs::path pageFile = temp.Path() / "page.txt";        // first non-zero text of the row
  fs::path figuresFile = temp.Path() / "figures.txt";  // most failed bytes the engine gave
  std::string record = temp.Join("record.txt");
};

// Runs the repair while sampling the failed bytes: the first non-zero text of the
// page row goes to pageFile at once, the most failed bytes the engine reported go to
// figuresFile at the end. Once the repair succeeded (or, with untilSuccess false, the
// row showed failed bytes) it runs beforeCancel and presses "取消修复" with the
// scripted answers.
void RunRepair(const Paths& paths, int listenPort, std::vector<ui::MessageAnswer> answers,
               bool untilSuccess, const std::function<void()>& beforeCancel) {
  SetInstallDirOverride(paths.install.string());
  test::RecordingFrontend frontend(paths.record);
  frontend.ScriptAnswers(std::move(answers));
  CMendwellDlg dlg(frontend);
  StateOf(dlg).engine.session.settings.listenPort = listenPort;
  StateOf(dlg).engine.session.settings.bindToInterface = "127.0.0.1";
  dlg.OnInitDialog();
  int64_t mostFailed = 0;
  bool pageShown = false;
  const bool done = test::WaitUntil(
      [&] {
        mostFailed = std::max(mostFailed,
                              test::SessionFacts(StateOf(dlg).engine.session).snapshot.failedBytes);
        const std::string row = FailedRowText(dlg);
        if (!pageShown && std::strtod(row.c_str(), nullptr) > 0) {
          pageShown = true;
          test::WriteFile(paths.pageFile, row);
        }
        return untilSuccess ? dlg.controls.statusText.Text() == kRepairSucceededText : pageShown;
      },
      150s, 10ms);
  test::WriteFile(paths.figuresFile, std::to_string(mostFailed));
  if (!done) std::_Exit(72);
  if (beforeCancel) beforeCancel();
  dlg.OnCancelRepair();
}

class BadPeerRepair : public testing::Test {
 protected:
  void SetUp() override {
    test::WriteClientFolder(paths.correct, Layout());
    test::CopyFolder(paths.correct, paths.install);
    DamageInstallation(paths.install);
    // An old time on every installed file: any write shows as a new one.
    const auto old = fs::file_time_type::clock::now() - 48h;
    for (const auto& entry : fs::recursive_directory_iterator(paths.install))
      if (entry.is_regular_file()) {
        fs::last_write_time(entry.path(), old);
        const std::string path = fs::relative(entry.path(), paths.install).string();
        timesBefore[path] = old;
        bytesBefore[path] = ReadFile(entry.path());
      }
  }
  void TearDown() override { released->store(true); }

  // Forks the repair; the parent may start threads only after this.
  void ForkRepair(std::vector<ui::MessageAnswer> answers, bool untilSuccess,
                  const std::function<void()>& beforeCancel = {}) {
    const int listenPort = test::FreePortRange(11);
    child = std::make_unique<RepairChild>(
        paths.go, [&] { RunRepair(paths, listenPort, answers, untilSuccess, beforeCancel); });
  }

  // The metainfo server, the tracker, the bad peer and, if asked, the held-back web
  // seed; then lets the repair start. onlyPresentDamage: the bad peer corrupts just
  // the pieces with damaged bytes of files that are there; otherwise every other piece.
  void StartSwarm(bool webSeed, bool onlyPresentDamage) {
    http = std::make_unique<test::HttpTestServer>();
    const int trackerPort = test::FreePort();
    test::MetainfoOptions options;
    options.pieceSize = kPieceSize;
    options.trackers = {"http://127.0.0.1:" + std::to_string(trackerPort) + "/announce"};
    if (webSeed) options.webSeeds = {http->Url("/seed/")};
    metainfo = test::MakeMetainfo(paths.correct, options);
    test::WriteFile(paths.temp.Path() / "client.torrent", metainfo.bytes);
    auto loaded = LoadMetainfo(paths.temp.Join("client.torrent"));
    ASSERT_TRUE(loaded);
    untouched = FilesOutsideDamagedPieces(loaded->info->files());
    ASSERT_GE(untouched.size(), 2u);
    const std::set<int64_t> presentDamage = DamagedPieces(loaded->info->files(), true);

    // The web seed answers once released (or after 90 s); a "." metainfo is asked
    // for below the info-hash in hex.
    http->Get("/seed/" + metainfo.infoHashHex + "/(.+)",
              [released = released, correct = paths.correct](const httplib::Request& req,
                                                             httplib::Response& res) {
                test::WaitUntil([&] { return released->load(); }, 90s, 20ms);
                const std::string relative = req.matches[1].str();
                if (relative.find("..") != std::string::npos) {
                  res.status = 404;
                  return;
                }
                test::RespondWithFile(correct / relative, res);
              });
    http->Get("/client.torrent",
              [bytes = metainfo.bytes](const httplib::Request&, httplib::Response& res) {
                res.set_content(bytes, "application/x-bittorrent");
              });
    http->Start();
    tracker = std::make_unique<test::Opentracker>(std::vector{metainfo.infoHashHex}, trackerPort);
    badPeer = std::make_unique<test::CorruptSeeder>(paths.correct, metainfo.bytes, [&](int piece) {
      return onlyPresentDamage ? presentDamage.count(piece) > 0 : piece % 2 == 0;
    });
    ASSERT_FALSE(badPeer->CorruptPieces().empty());

    test::WriteFile(paths.install / "qn_mw_cfg.xml",
                    "<root><infoRefreshInt>50</infoRefreshInt><torrentURL>" +
                        http->Url("/client.torrent") +
                        "</torrentURL><torrentSavename>client.torrent</torrentSavename></root>");
    start = std::chrono::steady_clock::now();
    test::WriteFile(paths.go, "go");
  }

  // Until the page shows failed bytes (90 s at most), the bad peer announces every
  // second, so it also connects to the repair once that has announced. Then the web
  // seed is released.
  bool WaitForFailedBytesOnThePage() {
    auto lastAnnounce = std::chrono::steady_clock::now();
    const bool shown = test::WaitUntil(
        [&] {
          if (std::chrono::steady_clock::now() - lastAnnounce > 1s) {
            badPeer->Reannounce();
            lastAnnounce = std::chrono::steady_clock::now();
          }
          return fs::exists(paths.pageFile);
        },
        90s, 20ms);
    released->store(true);
    served = badPeer->BytesServed();
    return shown;
  }

  // The child's exit code, then the figures it left and the boxes it showed.
  int WaitForTheRepair() {
    const int exitCode = child->Wait(180s);
    failedBytes = std::atoll(ReadFile(paths.figuresFile).c_str());
    std::cout << "failed bytes " << failedBytes << ", page row " << ReadFile(paths.pageFile)
              << "bad peer served " << served << " bytes, "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
              << " s, " << untouched.size() << " files outside the damaged pieces\n";
    boxes = test::RecordingFrontend::ReadRecord(paths.record);
    return exitCode;
  }

  void ExpectTheBadPeerSentFailedPieces() {
    EXPECT_GT(served, 0);
    EXPECT_GE(failedBytes, kPieceSize);
    EXPECT_GT(std::strtod(ReadFile(paths.pageFile).c_str(), nullptr), 0.0);
  }

  // The backup folder is gone with its journal, and the files outside the damaged
  // pieces were never written.
  void ExpectNoBackupsAndUntouchedFilesNeverWritten() {
    EXPECT_FALSE(fs::exists(paths.install / "zq5backup"));
    for (const std::string& path : untouched) {
      EXPECT_TRUE(fs::last_write_time(paths.install / path) == timesBefore.at(path)) << path;
      EXPECT_TRUE(ReadFile(paths.install / path) == ReadFile(paths.correct / path)) << path;
    }
  }

  Paths paths;
  std::map<std::string, fs::file_time_type> timesBefore;
  std::map<std::string, std::string> bytesBefore;
  std::shared_ptr<std::atomic<bool>> released = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<RepairChild> child;
  std::unique_ptr<test::HttpTestServer> http;
  std::unique_ptr<test::Opentracker> tracker;
  std::unique_ptr<test::CorruptSeeder> badPeer;
  test::Metainfo metainfo;
  std::vector<std::string> untouched;
  std::chrono::steady_clock::time_point start;
  int64_t served = 0;
  int64_t failedBytes = 0;
  test::FrontendRecord boxes;
};

TEST_F(BadPeerRepair, CorruptPiecesAreCountedAsFailedAndTheRepairEndsCorrect) {
  ForkRepair({ui::MessageAnswer::Yes}, true);
  // Every other piece corrupt: the bad peer sends good and bad pieces alike.
  StartSwarm(true, false);
  EXPECT_TRUE(WaitForFailedBytesOnThePage()) << "the download page never showed failed bytes";
  ASSERT_EQ(WaitForTheRepair(), 0);  // the leave after the success text
  ExpectTheBadPeerSentFailedPieces();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "您确定退出修复吗？");
  // The installation ends byte-identical to the correct client.
  for (const test::ClientFile& file : Layout())
    EXPECT_TRUE(ReadFile(paths.install / file.path) == ReadFile(paths.correct / file.path))
        << file.path;
  ExpectNoBackupsAndUntouchedFilesNeverWritten();
}

// With the bad peer as the only source, corrupt pieces of files that are there get
// written into them (the library writes a piece before it checks it); a cancel with
// restore takes them back out of every file that was there before.
TEST_F(BadPeerRepair, CancelWithRestoreAfterCorruptPiecesBringsBackThePreviousBytes) {
  const fs::path writtenFile = paths.temp.Path() / "written.txt";
  ForkRepair({ui::MessageAnswer::Yes, ui::MessageAnswer::Yes}, false, [&] {
    std::string written;  // files changed by the download just before the cancel
    for (const auto& [path, bytes] : bytesBefore)
      if (ReadFile(paths.install / path) != bytes) written += path + "\n";
    test::WriteFile(writtenFile, written);
  });
  StartSwarm(false, true);
  EXPECT_TRUE(WaitForFailedBytesOnThePage()) << "the download page never showed failed bytes";
  ASSERT_EQ(WaitForTheRepair(), 255);
  ExpectTheBadPeerSentFailedPieces();
  ASSERT_EQ(boxes.boxes.size(), 3u);
  EXPECT_EQ(boxes.boxes[1].text, "下载还未完成，您希望恢复修复前的状态吗？");
  EXPECT_EQ(boxes.boxes[2].text, kRestoredText);  // told before the end
  EXPECT_NE(ReadFile(writtenFile), "") << "no corrupt piece was written into a file";
  std::cout << "written before the cancel: " << ReadFile(writtenFile);
  for (const auto& [path, bytes] : bytesBefore)
    EXPECT_TRUE(ReadFile(paths.install / path) == bytes) << path << " differs from before";
  ExpectNoBackupsAndUntouchedFilesNeverWritten();
}

}  // namespace
}  // namespace mendwell
