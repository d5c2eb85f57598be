// A whole repair through the main dialog while a peer serves corrupt pieces. The bad
// peer is a real libtorrent seeder over a copy of the client with changed bytes; the
// correct bytes come from a web seed, which holds back its answers until the download
// page has shown failed bytes, so the corrupt pieces must arrive first. The repair
// engine allows one connection per address, so the good source cannot be a second
// peer on 127.0.0.1. The repair runs in a child process forked before any thread.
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

#include "app/CMendwellDlg.h"
#include "config/RepairConfig.h"
#include "engine/MetainfoLoader.h"
#include "repair/RefreshProgress.h"
#include "support/ClientFolder.h"
#include "support/CorruptSeeder.h"
#include "support/FreePort.h"
#include "support/HttpTestServer.h"
#include "support/Metainfo.h"
#include "support/Opentracker.h"
#include "support/RecordingFrontend.h"
#include "support/TempDir.h"
#include "support/Wait.h"

namespace mendwell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ReadFile;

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
const std::map<std::string, std::pair<int64_t, int64_t>> kDamage = {
    {"game.exe", {1000, 1000}},             // one changed byte
    {"data/maps/c.map", {100000, 900000}},  // cut to 100000 bytes
    {"data/big.pak", {0, 2999999}},         // missing
};

void DamageInstallation(const fs::path& install) {
  test::FlipByte(install / "game.exe", 1000);
  test::CutFile(install / "data/maps/c.map", 100000);
  fs::remove(install / "data/big.pak");
}

// The files that share no piece with a damaged byte: nothing may ever write them.
std::vector<std::string> FilesOutsideDamagedPieces(const lt::file_storage& files) {
  std::set<int64_t> damagedPieces;
  for (lt::file_index_t i : files.file_range()) {
    auto found = kDamage.find(files.file_path(i));
    if (found == kDamage.end()) continue;
    const int64_t offset = files.file_offset(i);
    for (int64_t p = (offset + found->second.first) / kPieceSize;
         p <= (offset + found->second.second) / kPieceSize; ++p)
      damagedPieces.insert(p);
  }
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

// A child forked at construction: it waits for the go file, runs its body (which
// ends the process) and exits with 70 if the body ever returns.
class RepairChild {
 public:
  RepairChild(const fs::path& go, const std::function<void()>& body) {
    pid = ::fork();
    if (pid != 0) return;
    if (!test::WaitUntil([&] { return fs::exists(go); }, 60s, 10ms)) std::_Exit(71);
    body();
    std::_Exit(70);
  }
  ~RepairChild() {
    if (pid > 0 && !reaped) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  // The child's exit status, or -1 when it did not end in time or not normally.
  int Wait(std::chrono::seconds timeout) {
    int status = 0;
    const bool ended =
        test::WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, timeout, 20ms);
    if (!ended) return -1;
    reaped = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid = -1;
  bool reaped = false;
};

// The text of the download page's failed-bytes row ("" before the first pass).
std::string FailedRowText(const CMendwellDlg& dlg) {
  return dlg.downInfoPage.listCtrl.ReadRows([](const std::vector<ui::ListRow>& rows) {
    for (const ui::ListRow& row : rows)
      if (row.cells.size() > 1 && row.cells[0] == kFailedRow) return row.cells[1];
    return std::string();
  });
}

// Runs the repair to its success message while sampling the failed bytes: the first
// non-zero text of the page row goes to pageFile at once, the most failed bytes the
// engine reported go to figuresFile at the end. Then "取消修复", answered Yes.
void RunRepair(const fs::path& install, int listenPort, const std::string& recordFile,
               const fs::path& pageFile, const fs::path& figuresFile) {
  SetInstallDirOverride(install.string());
  test::RecordingFrontend frontend(recordFile);
  frontend.ScriptAnswers({ui::MessageAnswer::Yes});
  CMendwellDlg dlg(frontend);
  dlg.engine.session.settings.listenPort = listenPort;
  dlg.engine.session.settings.bindToInterface = "127.0.0.1";
  dlg.OnInitDialog();
  int64_t mostFailed = 0;
  bool pageShown = false;
  const bool done = test::WaitUntil(
      [&] {
        mostFailed = std::max(mostFailed, dlg.engine.session.GetFailedBytes());
        const std::string row = FailedRowText(dlg);
        if (!pageShown && std::strtod(row.c_str(), nullptr) > 0) {
          pageShown = true;
          test::WriteFile(pageFile, row);
        }
        return dlg.statusText.Text() == kRepairSucceededText;
      },
      150s, 10ms);
  test::WriteFile(figuresFile, std::to_string(mostFailed));
  if (!done) std::_Exit(72);
  dlg.OnCancelRepair();
}

TEST(BadPeerRepairTest, CorruptPiecesAreCountedAsFailedAndNeverStayInTheInstallation) {
  test::TempDir temp;
  const fs::path correct = temp.Path() / "correct";
  const fs::path install = temp.Path() / "game";
  const fs::path go = temp.Path() / "go";
  const fs::path pageFile = temp.Path() / "page.txt";
  const fs::path figuresFile = temp.Path() / "figures.txt";
  const std::string record = temp.Join("record.txt");
  test::WriteClientFolder(correct, Layout());
  test::CopyFolder(correct, install);
  DamageInstallation(install);
  // An old time on every installed file: any write shows as a new one.
  const auto old = fs::file_time_type::clock::now() - 48h;
  std::map<std::string, fs::file_time_type> timesBefore;
  for (const auto& entry : fs::recursive_directory_iterator(install))
    if (entry.is_regular_file()) {
      fs::last_write_time(entry.path(), old);
      timesBefore[fs::relative(entry.path(), install).string()] = old;
    }

  const int listenPort = test::FreePortRange(11);
  RepairChild child(go, [&] { RunRepair(install, listenPort, record, pageFile, figuresFile); });

  // From here on the parent may start threads: HTTP server, tracker, bad peer.
  test::HttpTestServer http;
  const int trackerPort = test::FreePort();
  test::MetainfoOptions options;
  options.pieceSize = kPieceSize;
  options.trackers = {"http://127.0.0.1:" + std::to_string(trackerPort) + "/announce"};
  options.webSeeds = {http.Url("/seed/")};
  const test::Metainfo metainfo = test::MakeMetainfo(correct, options);
  test::WriteFile(temp.Path() / "client.torrent", metainfo.bytes);
  const auto loaded = LoadMetainfo(temp.Join("client.torrent"));
  ASSERT_TRUE(loaded);
  const std::vector<std::string> untouched = FilesOutsideDamagedPieces(loaded->info->files());
  ASSERT_GE(untouched.size(), 2u);

  // The web seed answers only once released (or after 90 s); a "." metainfo is asked
  // for below the info-hash in hex.
  auto released = std::make_shared<std::atomic<bool>>(false);
  struct Release {
    std::shared_ptr<std::atomic<bool>> flag;
    ~Release() { flag->store(true); }
  };
  http.Get("/seed/" + metainfo.infoHashHex + "/(.+)",
           [released, correct](const httplib::Request& req, httplib::Response& res) {
             test::WaitUntil([&] { return released->load(); }, 90s, 20ms);
             const std::string relative = req.matches[1].str();
             if (relative.find("..") != std::string::npos) {
               res.status = 404;
               return;
             }
             test::RespondWithFile(correct / relative, res);
           });
  http.Get("/client.torrent",
           [bytes = metainfo.bytes](const httplib::Request&, httplib::Response& res) {
             res.set_content(bytes, "application/x-bittorrent");
           });
  http.Start();
  const Release releaseAtEnd{released};
  test::Opentracker tracker({metainfo.infoHashHex}, trackerPort);
  // Every other piece corrupt: the bad peer sends good and bad pieces alike.
  test::CorruptSeeder badPeer(correct, metainfo.bytes, [](int piece) { return piece % 2 == 0; });
  ASSERT_FALSE(badPeer.CorruptPieces().empty());

  test::WriteFile(install / "qn_mw_cfg.xml",
                  "<root><infoRefreshInt>50</infoRefreshInt><torrentURL>" +
                      http.Url("/client.torrent") +
                      "</torrentURL><torrentSavename>client.torrent</torrentSavename></root>");
  const auto start = std::chrono::steady_clock::now();
  test::WriteFile(go, "go");

  // Until the page shows failed bytes, the bad peer announces every second, so it
  // also connects to the repair once that has announced.
  auto lastAnnounce = std::chrono::steady_clock::now();
  const bool pageShown = test::WaitUntil(
      [&] {
        if (std::chrono::steady_clock::now() - lastAnnounce > 1s) {
          badPeer.Reannounce();
          lastAnnounce = std::chrono::steady_clock::now();
        }
        return fs::exists(pageFile);
      },
      90s, 20ms);
  released->store(true);
  const int64_t served = badPeer.BytesServed();
  const int exitCode = child.Wait(180s);
  const auto seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  const int64_t failedBytes = std::atoll(ReadFile(figuresFile).c_str());
  std::cout << "failed bytes " << failedBytes << ", page row " << ReadFile(pageFile)
            << "bad peer served " << served << " bytes, repair " << seconds << " s, "
            << untouched.size() << " files outside the damaged pieces\n";
  EXPECT_TRUE(pageShown) << "the download page never showed failed bytes";
  EXPECT_GT(served, 0);
  EXPECT_GE(failedBytes, kPieceSize);
  EXPECT_GT(std::strtod(ReadFile(pageFile).c_str(), nullptr), 0.0);
  ASSERT_EQ(exitCode, 255);
  const test::FrontendRecord boxes = test::RecordingFrontend::ReadRecord(record);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "您确定退出修复吗？");

  // The installation ends byte-identical to the correct client, backups cleared.
  for (const test::ClientFile& file : Layout())
    EXPECT_TRUE(ReadFile(install / file.path) == ReadFile(correct / file.path)) << file.path;
  for (const auto& entry : fs::recursive_directory_iterator(install / "zq5backup"))
    EXPECT_TRUE(entry.is_directory()) << entry.path();
  // Files outside the damaged pieces were never written.
  for (const std::string& path : untouched) {
    EXPECT_TRUE(fs::last_write_time(install / path) == timesBefore.at(path)) << path;
    EXPECT_TRUE(ReadFile(install / path) == ReadFile(correct / path)) << path;
  }
}

}  // namespace
}  // namespace mendwell
