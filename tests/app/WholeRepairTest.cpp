// Whole repairs through the main dialog against real parts on loopback: a seeder,
// opentracker and an HTTP server for the metainfo. Each repair runs in a child
// process, forked before the parent starts any thread, since every repair ends
// the process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "config/RepairConfig.h"
#include "fs/FileHelpers.h"
#include "repair/journal/UndoJournal.h"
#include "repair/refresh/RefreshPass.h"
#include "support/ClientFolder.h"
#include "support/DialogState.h"
#include "support/FreePort.h"
#include "support/HttpTestServer.h"
#include "support/RecordingFrontend.h"
#include "support/RepairChild.h"
#include "support/TempDir.h"
#include "support/TestSwarm.h"
#include "support/Wait.h"

namespace mendwell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ReadFile;
using test::RecordingFrontend;
using test::RepairChild;
using ui::MessageAnswer;

const char* const kSuccess = "修复成功完成，请点击【取消修复】按钮退出程序！";

// Two files named a.pak in different folders, a file of 0 bytes, nested folders.
std::vector<test::ClientFile> Layout() {
  return {
      {"game.exe", 200000},    {"readme.txt", 1234},        {"data/a.pak", 300000},
      {"data/b.pak", 65536},   {"data/maps/c.map", 500001}, {"data/maps/empty.dat", 0},
      {"sound/d.snd", 250000}, {"maps/a.pak", 120000},
  };
}

struct Folders {
  test::TempDir temp;
  fs::path correct = temp.Path() / "correct";
  fs::path install = temp.Path() / "game";
  fs::path go = temp.Path() / "go";
  fs::path backupSnapshot = temp.Path() / "backup-snapshot";
  std::string record = temp.Join("record.txt");
  std::string statusLog = temp.Join("status.txt");
  std::string progressLog = temp.Join("progress.txt");
  std::map<std::string, std::string> before;  // installed bytes before the repair

  Folders() {
    test::WriteClientFolder(correct, Layout());
    test::CopyFolder(correct, install);
  }
  // Every way of damage at once.
  void Damage() {
    test::FlipByte(install / "data/a.pak", 1000);  // a corrupted piece
    fs::permissions(install / "data/a.pak",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);      // and read-only
    test::FlipByte(install / "maps/a.pak", 50000);  // the other a.pak
    test::CutFile(install / "data/maps/c.map", 100000);
    test::CutFile(install / "game.exe", 0);
    test::AppendBytes(install / "data/b.pak", 5000);
    fs::remove(install / "readme.txt");  // a missing file
    fs::remove_all(install / "sound");   // a missing folder
    for (const auto& entry : fs::recursive_directory_iterator(install))
      if (entry.is_regular_file())
        before[fs::relative(entry.path(), install).string()] = ReadFile(entry.path());
  }
  void WriteConfig(const std::string& url) const {
    test::WriteFile(install / "qn_mw_cfg.xml",
                    "<root><infoRefreshInt>50</infoRefreshInt><torrentURL>" + url +
                        "</torrentURL><torrentSavename>client.torrent</torrentSavename></root>");
  }
};

void AppendLine(const std::string& path, const std::string& line) {
  std::ofstream(path, std::ios::app) << line << '\n';
}

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs the dialog on the installation until ready() holds, keeps a copy of the
// backup folder, then presses "取消修复" with the scripted answers.
void RunDialog(const Folders& folders, std::vector<MessageAnswer> answers,
               const std::function<bool(CMendwellDlg&)>& ready,
               const std::function<void(CMendwellDlg&)>& configure = {}) {
  SetInstallDirOverride(folders.install.string());
  RecordingFrontend frontend(folders.record);
  frontend.ScriptAnswers(std::move(answers));
  CMendwellDlg dlg(frontend);
  if (configure) configure(dlg);
  StateOf(dlg).engine.session.settings.listenPort = test::FreePortRange(11);
  StateOf(dlg).engine.session.settings.bindToInterface = "127.0.0.1";
  const std::string statusLog = folders.statusLog;
  dlg.controls.statusText.SetListener([&dlg, statusLog] {
    dlg.controls.statusText.TakeChanged();
    AppendLine(statusLog, dlg.controls.statusText.Text());
  });
  std::atomic<int> highest{0};
  dlg.controls.progressBar.SetListener([&] {
    dlg.controls.progressBar.TakeChanged();
    highest.store(std::max(highest.load(), dlg.controls.progressBar.Pos()));
  });

  dlg.OnInitDialog();
  if (!test::WaitUntil([&] { return ready(dlg); }, 120s, 10ms)) std::_Exit(72);
  AppendLine(folders.progressLog, std::to_string(highest.load()));
  AppendLine(folders.progressLog,
             fs::exists(folders.install / "client.torrent") ? "metainfo left" : "metainfo gone");
  StateOf(dlg).backups.Inspect([&] {
    // A success has removed the journal, and with it the emptied folder.
    if (fs::exists(folders.install / "zq5backup"))
      test::CopyFolder(folders.install / "zq5backup", folders.backupSnapshot);
  });
  dlg.OnCancelRepair();
}

std::vector<std::string> FilesBelow(const fs::path& folder) {
  std::vector<std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (!entry.is_directory()) files.push_back(fs::relative(entry.path(), folder).string());
  std::sort(files.begin(), files.end());
  return files;
}

bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
  size_t next = 0;
  for (const std::string& line : lines)
    if (next < wanted.size() && line == wanted[next]) ++next;
  return next == wanted.size();
}

// The journal of the repair, copied while the download ran, puts back every damaged
// file's bytes from before the repair: replayed over the installation once every file of
// the correct client is in it. A journal names its installation folder, so the replay runs
// in that folder, not in a copy.
void ExpectTheJournalUndoesTheRepair(const Folders& folders) {
  for (const auto& entry : fs::recursive_directory_iterator(folders.correct)) {
    if (!entry.is_regular_file()) continue;
    const fs::path installed = folders.install / fs::relative(entry.path(), folders.correct);
    fs::create_directories(installed.parent_path());
    fs::remove(installed);
    fs::copy_file(entry.path(), installed);
  }
  fs::remove_all(folders.install / "zq5backup");
  test::CopyFolder(folders.backupSnapshot, folders.install / "zq5backup");
  ASSERT_EQ(RollBackJournal(folders.install.string()).status, ReplayStatus::Restored);
  for (const auto& [name, bytes] : folders.before)
    EXPECT_EQ(ReadFile(folders.install / name), bytes) << name;
}

TEST(WholeRepairTest, RepairsEveryDamageAndCancelDeletesTheBackups) {
  Folders folders;
  folders.Damage();
  RepairChild child(folders.go, [&] {
    RunDialog(folders, {MessageAnswer::Yes},
              [](CMendwellDlg& dlg) { return dlg.controls.statusText.Text() == kSuccess; });
  });
  test::TestSwarm swarm(folders.correct);
  folders.WriteConfig(swarm.MetainfoUrl());
  test::WriteFile(folders.go, "go");
  ASSERT_EQ(child.Wait(180s), 0);  // the leave after the success text

  const std::vector<std::string> status = Lines(folders.statusLog);
  EXPECT_TRUE(
      InOrder(status, {"【1/5】 保存本地文件的信息......", "【2/5】 获取本地文件的损坏信息......",
                       "【3/5】 备份本地的损坏文件......", "【4/5】 修复本地的损坏文件......",
                       "【5/5】 整合修复数据......", kSuccess}));
  EXPECT_EQ(std::count(status.begin(), status.end(), "【5/5】 整合修复数据......"), 1);
  EXPECT_EQ(Lines(folders.progressLog), (std::vector<std::string>{"10000", "metainfo gone"}));

  for (const test::ClientFile& file : Layout()) {
    EXPECT_EQ(ReadFile(folders.install / file.path), ReadFile(folders.correct / file.path))
        << file.path;
  }
  EXPECT_FALSE(IsReadOnlyFile((folders.install / "data/a.pak").string()));

  // The success deleted the journal; the cancel after it asked once and ended with 0.
  EXPECT_TRUE(FilesBelow(folders.backupSnapshot).empty());
  const test::FrontendRecord record = RecordingFrontend::ReadRecord(folders.record);
  ASSERT_EQ(record.boxes.size(), 1u);
  EXPECT_EQ(record.boxes[0].text, "您确定退出修复吗？");
  EXPECT_EQ(record.exitCode, 0);
  EXPECT_FALSE(fs::exists(folders.install / "zq5backup"));  // emptied, so removed
}

TEST(WholeRepairTest, CompleteInstallationWithALongerFileIsTrimmed) {
  // Nothing to download: the check ends in "seeding" while the worker still waits;
  // the integration must wait for the file list all the same.
  Folders folders;
  test::AppendBytes(folders.install / "data/b.pak", 5000);
  RepairChild child(folders.go, [&] {
    RunDialog(folders, {MessageAnswer::Yes},
              [](CMendwellDlg& dlg) { return dlg.controls.statusText.Text() == kSuccess; });
  });
  test::TestSwarm swarm(folders.correct);
  folders.WriteConfig(swarm.MetainfoUrl());
  test::WriteFile(folders.go, "go");
  ASSERT_EQ(child.Wait(180s), 0);  // the leave after the success text
  for (const test::ClientFile& file : Layout()) {
    EXPECT_EQ(ReadFile(folders.install / file.path), ReadFile(folders.correct / file.path))
        << file.path;
  }
  EXPECT_TRUE(FilesBelow(folders.backupSnapshot).empty());
}

TEST(WholeRepairTest, NotEnoughBackupSpaceStopsBeforeAnyBackup) {
  Folders folders;
  folders.Damage();
  RepairChild child(folders.go, [&] {
    RunDialog(
        folders, {}, [](CMendwellDlg&) { return false; },
        [&folders](CMendwellDlg& dlg) {
          // No more than the 600 MiB minimum: the free space must be greater.
          StateOf(dlg).freeSpaceQuery = [](const std::string&) -> uint64_t { return 629145600; };
          // The log page as the failure's box finds it, newest line first.
          static_cast<RecordingFrontend&>(StateOf(dlg).frontend)
              .SetAnswerer([&log = dlg.controls.msgInfoPage.listCtrl,
                            path = folders.temp.Join("log-page.txt")](const test::RecordedBox&) {
                for (int row = 0; row < log.RowCount(); ++row)
                  AppendLine(path, log.CellText(row, 1));
                return MessageAnswer::Ok;
              });
        });
  });
  test::TestSwarm swarm(folders.correct);
  folders.WriteConfig(swarm.MetainfoUrl());
  test::WriteFile(folders.go, "go");
  ASSERT_EQ(child.Wait(180s), 255);
  const test::FrontendRecord record = RecordingFrontend::ReadRecord(folders.record);
  ASSERT_EQ(record.boxes.size(), 1u);
  EXPECT_EQ(record.boxes[0].text, "当前磁盘的备份空间不足600M，请手工清理磁盘后，再启动修复");
  EXPECT_FALSE(record.boxes[0].owned);
  // The figures of the rule: what the repair needs and what the disk has.
  ASSERT_EQ(record.reasons.size(), 1u);
  EXPECT_EQ(record.reasons[0].rfind("备份需要的可用空间：", 0), 0u) << record.reasons[0];
  EXPECT_NE(record.reasons[0].find("，磁盘上可用：629145600字节（600 MiB）"), std::string::npos)
      << record.reasons[0];
  EXPECT_EQ(record.boxes[0].caption, ui::kWindowTitle);
  EXPECT_EQ(record.exitCode, -1);
  // Step 3 said its plan before the rule stopped it: the same needed space, no start.
  const std::vector<std::string> page = Lines(folders.temp.Join("log-page.txt"));
  const auto reason = std::find(page.begin(), page.end(), record.reasons[0]);
  const auto plan = std::find_if(page.begin(), page.end(), [](const std::string& line) {
    return line.rfind("修复计划：下载", 0) == 0;
  });
  ASSERT_NE(plan, page.end()) << testing::PrintToString(page);
  EXPECT_LT(reason, plan) << "the plan comes before the reason (newest on top)";
  const std::string needed = record.reasons[0]
                                 .substr(0, record.reasons[0].find("，磁盘上可用："))
                                 .substr(std::string("备份需要的可用空间：").size());
  EXPECT_TRUE(plan->ends_with("；需要可用空间" + needed +
                              "，磁盘上可用629145600字节（600 MiB）；可用空间不足，无法开始修复"))
      << *plan;
  EXPECT_FALSE(fs::exists(folders.install / "zq5backup"));
  for (const auto& [name, bytes] : folders.before)
    EXPECT_EQ(ReadFile(folders.install / name), bytes) << name;  // nothing written
}

TEST(WholeRepairTest, UndecodableMetainfoEndsTheStartUp) {
  Folders folders;
  RepairChild child(folders.go,
                    [&] { RunDialog(folders, {}, [](CMendwellDlg&) { return false; }); });
  test::HttpTestServer http;
  http.ServeText("/client.torrent", 200, "this is no bencoded metainfo");
  http.Start();
  folders.WriteConfig(http.Url("/client.torrent"));
  test::WriteFile(folders.go, "go");
  ASSERT_EQ(child.Wait(120s), 255);
  const test::FrontendRecord record = RecordingFrontend::ReadRecord(folders.record);
  ASSERT_EQ(record.boxes.size(), 1u);
  EXPECT_EQ(record.boxes[0].text, "Torrent文件不存在。\r\n");
  EXPECT_FALSE(record.boxes[0].owned);
  EXPECT_FALSE(fs::exists(folders.install / "zq5backup"));
}

class CancelDuringDownloadTest : public ::testing::TestWithParam<bool> {};

TEST_P(CancelDuringDownloadTest, RestoresOrKeepsTheBackups) {
  const bool restore = GetParam();
  Folders folders;
  folders.Damage();
  RepairChild child(folders.go, [&] {
    RunDialog(folders, {MessageAnswer::Yes, restore ? MessageAnswer::Yes : MessageAnswer::No},
              [](CMendwellDlg& dlg) {
                return dlg.progress.CurrentPhase() == ui::Phase::Download &&
                       dlg.progress.Get().transferShown;
              });
  });
  test::SwarmOptions options;
  options.uploadRateLimit = 64 * 1024;  // keeps the download going for a while
  test::TestSwarm swarm(folders.correct, options);
  folders.WriteConfig(swarm.MetainfoUrl());
  test::WriteFile(folders.go, "go");
  ASSERT_EQ(child.Wait(180s), 255);

  const test::FrontendRecord record = RecordingFrontend::ReadRecord(folders.record);
  ASSERT_EQ(record.boxes.size(), restore ? 3u : 2u);
  EXPECT_EQ(record.boxes[1].text, "下载还未完成，您希望恢复修复前的状态吗？");
  EXPECT_TRUE(record.boxes[1].owned);
  if (restore) EXPECT_EQ(record.boxes[2].text, kRestoredText);
  EXPECT_EQ(record.exitCode, -1);

  if (restore) {
    EXPECT_FALSE(fs::exists(folders.install / "zq5backup" / kJournalFileName));
  } else {
    // Kept: mendwell-cli --rollback puts the installation back later.
    ASSERT_EQ(RollBackJournal(folders.install.string()).status, ReplayStatus::Restored);
  }
  for (const auto& [name, bytes] : folders.before)
    EXPECT_EQ(ReadFile(folders.install / name), bytes) << name;
  // What the download created is gone, and the read-only file is read-only again.
  EXPECT_FALSE(fs::exists(folders.install / "readme.txt"));
  EXPECT_FALSE(fs::exists(folders.install / "sound"));
  EXPECT_TRUE(IsReadOnlyFile((folders.install / "data/a.pak").string()));
  ExpectTheJournalUndoesTheRepair(folders);
}

INSTANTIATE_TEST_SUITE_P(Answers, CancelDuringDownloadTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "YesRestores" : "NoKeeps";
                         });

}  // namespace
}  // namespace mendwell
