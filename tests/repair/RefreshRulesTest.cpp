#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "JournalFixture.h"
#include "config/RepairConfig.h"
#include "engine/PageBuilders.h"
#include "repair/refresh/ProgressMonitor.h"
#include "repair/refresh/RefreshPass.h"
#include "support/RecordingFrontend.h"
#include "support/TempDir.h"

namespace mendwell {
namespace {

using namespace std::chrono_literals;

TEST(RefreshRulesTest, ProgressPositionAndPercentage) {
  struct Case {
    float progress;
    int position;
    int percent;
  } cases[] = {
      {0.375f, 3750, 37},   {1.0f, 10000, 100},
      {0.0f, 0, 0},         {0.15f, 1500, 15},
      {0.99999f, 9999, 99}, {std::numeric_limits<float>::quiet_NaN(), 0, 0},  // no torrent: 0 / 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgressPosition(c.progress), c.position) << c.progress;
    EXPECT_EQ(Percentage(c.progress), c.percent) << c.progress;
  }
}

TEST(RefreshRulesTest, DownloadLine) {
  ui::TransferFigures transfer;
  transfer.downloadRate = 12800;
  transfer.uploadRate = 3072;
  transfer.bytesDone = 120ll * 1048576;
  transfer.bytesTotal = 800ll * 1048576;
  transfer.minutesLeft = 928.4f;
  EXPECT_EQ(DownloadLine(transfer, 0.15f),
            "下载：12.5KB/S\t上传：3KB/S\t120/800MB [15%]\t剩余时间：928.4分钟");

  struct Rate {
    float bytesPerSecond;
    std::string shown;
  } rates[] = {{12800, "12.5"}, {10240, "10"}, {0, "0"}, {1023.9f, "0.9"}};
  for (const Rate& rate : rates) {
    ui::TransferFigures t;
    t.downloadRate = rate.bytesPerSecond;
    EXPECT_EQ(DownloadLine(t, 0),
              "下载：" + rate.shown + "KB/S\t上传：0KB/S\t0/0MB [0%]\t剩余时间：-")
        << rate.bytesPerSecond;
  }
  ui::TransferFigures unknown = transfer;  // no time can be given: the same "-" as the page's
  unknown.minutesLeft.reset();
  EXPECT_EQ(DownloadLine(unknown, 0.15f),
            "下载：12.5KB/S\t上传：3KB/S\t120/800MB [15%]\t剩余时间：-");

  ui::TransferFigures big;  // byte counts beyond 2 GiB, a time left in exponent form
  big.downloadRate = 1;
  big.bytesDone = 3ll << 30;
  big.bytesTotal = 5ll << 30;
  big.minutesLeft = 1.2e6f;  // whole minutes, not the number text's cut exponent form "1.2"
  EXPECT_EQ(DownloadLine(big, 0.6f),
            "下载：0.0KB/S\t上传：0KB/S\t3072/5120MB [60%]\t剩余时间：1200000分钟");
  ui::TransferFigures last = transfer;  // the last seconds: never "0"
  last.minutesLeft = 0.001f;
  EXPECT_EQ(DownloadLine(last, 0.99f),
            "下载：12.5KB/S\t上传：3KB/S\t120/800MB [99%]\t剩余时间：1秒");
}

TEST(RefreshRulesTest, MinimizedTitleAndSortWord) {
  EXPECT_EQ(MinimizedTitle("数据下载中", 0.375f), "数据下载中 37%");
  EXPECT_EQ(MinimizedTitle("", 1.0f), " 100%");
  EXPECT_EQ(FileSortWord(0, 1), 0x100001u);
  EXPECT_EQ(FileSortWord(1, 0), 0x10010u);
  EXPECT_EQ(FileSortWord(2, 1), 0x100100u);
  EXPECT_EQ(FileSortWord(3, 1), 0x101000u);
  EXPECT_EQ(FileSortWord(3, 0), 0x11000u);
}

std::vector<std::vector<std::string>> Cells(const ui::ListView& list) {
  std::vector<std::vector<std::string>> cells;
  for (const ui::ListRow& row : list.Rows()) cells.push_back(row.cells);
  return cells;
}

TEST(RefreshRulesTest, KeyedRowsAreCreatedOnceThenRewritten) {
  ui::ListView list;
  WriteKeyedRows(list, {{"保存路径", "/game\r\n"}, {"文件数量", "3\r\n"}});
  EXPECT_EQ(Cells(list), (std::vector<std::vector<std::string>>{{"保存路径", "/game\r\n"},
                                                                {"文件数量", "3\r\n"}}));
  EXPECT_EQ(list.ItemData(0), 0);
  EXPECT_EQ(list.ItemData(1), 1);
  WriteKeyedRows(list, {{"保存路径", "/other\r\n"}, {"文件数量", "4\r\n"}});
  EXPECT_EQ(Cells(list), (std::vector<std::vector<std::string>>{{"保存路径", "/other\r\n"},
                                                                {"文件数量", "4\r\n"}}));
  // A label that differs from row i gets a new row at i; nothing is removed.
  WriteKeyedRows(list, {{"A", "1\r\n"}});
  EXPECT_EQ(Cells(list), (std::vector<std::vector<std::string>>{
                             {"A", "1\r\n"}, {"保存路径", "/other\r\n"}, {"文件数量", "4\r\n"}}));
}

TEST(RefreshRulesTest, FileRowsInsertedIntoAnEmptyPageOnly) {
  ui::ListView list;
  FileList files;
  files[0] = FileEntry{"/g/a.pak", 13107200, 0, 0.5f};  // 12.5 MiB, half done
  files[1] = FileEntry{"/g/empty.txt", 0, 13107200, 0.0f};
  files[2] = FileEntry{"/g/b.pak", 1048576, 13107200, 1.0f};
  WriteFileRows(list, files, "downloading");
  EXPECT_EQ(Cells(list), (std::vector<std::vector<std::string>>{{"/g/a.pak", "12.5", "0", "50"},
                                                                {"/g/empty.txt", "0.0", "0", "100"},
                                                                {"/g/b.pak", "1", "0", "100"}}));
  EXPECT_EQ(list.ItemData(2), 2);

  // Later passes rewrite row index, whatever order the page shows, and insert nothing.
  FileList resorted;
  resorted[0] = FileEntry{"/g/b.pak", 1048576, 0, 0.25f};
  resorted[1] = FileEntry{"/g/a.pak", 13107200, 0, 0.5f};
  resorted[3] = FileEntry{"/g/none.pak", 1, 0, 0.0f};  // beyond the rows: skipped
  WriteFileRows(list, resorted, "seeding");
  EXPECT_EQ(Cells(list), (std::vector<std::vector<std::string>>{{"/g/b.pak", "1", "0", "100"},
                                                                {"/g/a.pak", "12.5", "0", "100"},
                                                                {"/g/b.pak", "1", "0", "100"}}));
  WriteFileRows(list, resorted, "checking");
  EXPECT_EQ(list.CellText(0, 3), "25");
  EXPECT_EQ(list.RowCount(), 3);
}

// A pass's rules on the window, with figures given by the test.
class ApplyPassTest : public ::testing::Test {
 protected:
  void SetUp() override { GetRepairConfig().paused.store(false); }
  void TearDown() override { GetRepairConfig().paused.store(false); }

  // Figures of a pass in which pieces arrive (the received bytes grow from pass to pass).
  PassFigures Figures(TorrentState torrentState, float progress) {
    const std::string stateName(StateNameOf(torrentState));
    PassFigures figures;
    figures.state = torrentState;
    figures.progress = progress;
    figures.torrentRows = {{"保存路径", "/g\r\n"}};
    figures.logRows = {{std::chrono::system_clock::now(), stateName}};
    figures.files = FilePageFiguresOf(FileList{{0, FileEntry{"/g/a.pak", 1048576, 0, progress}}});
    figures.snapshot.live = true;
    figures.snapshot.state = torrentState;
    figures.snapshot.downloadRate = 10240;
    figures.snapshot.totalDone = 3ll << 20;
    figures.snapshot.payloadDownloaded = ++received;
    return figures;
  }

  int64_t received = 0;

  test::RecordingFrontend frontend;
  RepairState state{frontend};
};

TEST_F(ApplyPassTest, CaptionsStatusAndPauseButtonByState) {
  state.controls.statusText.SetText("【2/5】 获取本地文件的损坏信息......");
  struct Case {
    TorrentState state;
    std::string caption;
    bool pauseEnabled;
  } cases[] = {
      {TorrentState::Checking, "检测中", false},
      {TorrentState::Connecting, "连接中", false},
      {TorrentState::Downloading, "数据下载中...", true},
      {TorrentState::Finished, "下载结束", false},
      {TorrentState::Queued, "查询", false},
      {TorrentState::Allocating, "磁盘空间分配中", false},
  };
  std::optional<ui::ProgressState> downloading;  // the progress the downloading pass gave
  for (const Case& c : cases) {
    ApplyPass(state, Figures(c.state, 0.375f));
    const std::string name(StateNameOf(c.state));
    if (c.state == TorrentState::Downloading) {
      downloading = state.progress.Get();
      const KeyedRows rows = DownloadInfoRows({downloading->transfer, "", {}, ""});
      EXPECT_EQ(state.controls.downInfoPage.listCtrl.CellText(7, 1), rows[7].second);
    }
    EXPECT_EQ(state.controls.stateCaption.Text(), c.caption) << name;
    EXPECT_EQ(state.controls.pauseButton.IsEnabled(), c.pauseEnabled) << name;
    EXPECT_EQ(state.LastState(), name);
    EXPECT_EQ(state.controls.progressBar.Pos(), 3750);
    EXPECT_EQ(state.controls.window.Title(), ui::kWindowTitle);
  }
  // The download line stays after the state leaves "downloading", and is marked as the
  // transfer figures, which carry the same numbers; the download page shows them too.
  // The rate is the bytes that arrived between the passes, not the library's.
  ASSERT_TRUE(downloading);
  const ui::ProgressState& progress = *downloading;
  EXPECT_TRUE(progress.transferShown);
  EXPECT_EQ(progress.transfer.bytesDone, 3ll << 20);
  EXPECT_GT(progress.transfer.downloadRate, 0);
  EXPECT_EQ(state.controls.statusText.Text(), DownloadLine(progress.transfer, 0.375f));
  EXPECT_EQ(state.controls.downInfoPage.listCtrl.CellText(4, 1), "-\r\n");
}

TEST_F(ApplyPassTest, StatusLineKeptOutsideDownloading) {
  state.controls.statusText.SetText("【2/5】 获取本地文件的损坏信息......");
  ApplyPass(state, Figures(TorrentState::Checking, 0.1f));
  EXPECT_EQ(state.controls.statusText.Text(), "【2/5】 获取本地文件的损坏信息......");
}

TEST_F(ApplyPassTest, PausedDownloadCaption) {
  GetRepairConfig().paused.store(true);
  ApplyPass(state, Figures(TorrentState::Downloading, 0.5f));
  EXPECT_EQ(state.controls.stateCaption.Text(), "暂停数据下载中...");
  EXPECT_TRUE(state.controls.pauseButton.IsEnabled());
}

TEST_F(ApplyPassTest, WaitingForASourceShowsInTheCaptionAndOnceInTheLog) {
  PassFigures starved = Figures(TorrentState::Downloading, 0.5f);
  starved.snapshot.payloadDownloaded = 0;  // nothing has arrived
  starved.logRows.clear();
  // No source connected for longer than the grace period already.
  state.passMemory.sources.Update(true, SourceWatch::Clock::now() - SourceWatch::kGrace - 1s);
  ApplyPass(state, starved);
  EXPECT_EQ(state.controls.stateCaption.Text(), "等待下载源...");
  EXPECT_NE(state.controls.statusText.Text().find("剩余时间：-"), std::string::npos);
  ApplyPass(state, starved);
  EXPECT_EQ(state.progress.Get().transfer.downloadRate, 0.0f);   // the decaying rate is no rate
  ASSERT_EQ(state.controls.msgInfoPage.listCtrl.RowCount(), 1);  // said once
  EXPECT_EQ(state.controls.msgInfoPage.listCtrl.CellText(0, 1),
            "没有可用的下载源，正在等待下载源连接");

  PassFigures back = Figures(TorrentState::Downloading, 0.6f);
  back.logRows.clear();
  ApplyPass(state, back);
  EXPECT_EQ(state.controls.stateCaption.Text(), "数据下载中...");
  EXPECT_EQ(state.controls.msgInfoPage.listCtrl.CellText(0, 1), "下载源已连接，继续下载");

  // A pause the user asked for is no lack of sources.
  GetRepairConfig().paused.store(true);
  state.passMemory.sources.Update(true, SourceWatch::Clock::now() - SourceWatch::kGrace - 1s);
  ApplyPass(state, starved);
  EXPECT_EQ(state.controls.stateCaption.Text(), "暂停数据下载中...");
}

TEST_F(ApplyPassTest, MinimizedTitleThenRestoredTitle) {
  state.minimized.store(true);
  ApplyPass(state, Figures(TorrentState::Downloading, 0.375f));
  EXPECT_EQ(state.controls.window.Title(), "数据下载中 37%");
  ApplyPass(state, Figures(TorrentState::Checking, 1.0f));
  EXPECT_EQ(state.controls.window.Title(), "检测中 100%");
  state.minimized.store(false);
  ApplyPass(state, Figures(TorrentState::Checking, 1.0f));
  EXPECT_EQ(state.controls.window.Title(), ui::kWindowTitle);
}

TEST_F(ApplyPassTest, PagesWrittenByTheirRules) {
  ApplyPass(state, Figures(TorrentState::Checking, 0.25f));
  ApplyPass(state, Figures(TorrentState::Downloading, 0.5f));
  EXPECT_EQ(state.controls.torrentInfoPage.listCtrl.RowCount(), 1);
  EXPECT_EQ(state.controls.fileInfoPage.listCtrl.RowCount(), 1);
  EXPECT_EQ(state.controls.fileInfoPage.listCtrl.CellText(0, 3), "50");
  EXPECT_EQ(state.controls.downInfoPage.listCtrl.RowCount(), 14);
  EXPECT_EQ(state.controls.downInfoPage.listCtrl.CellText(13, 1), "downloading\r\n");
  ASSERT_EQ(state.controls.msgInfoPage.listCtrl.RowCount(), 2);
  EXPECT_EQ(state.controls.msgInfoPage.listCtrl.CellText(0, 1), "downloading");
  EXPECT_EQ(state.controls.msgInfoPage.listCtrl.CellText(1, 1), "checking");
}

TEST_F(ApplyPassTest, AFrontEndWithoutTheFilePageGetsNoRowsButTheRepairedCount) {
  test::TempDir dir;
  state.engine.SetInstallDir(dir.Path().string());
  JournalPlan nothingToKeep;
  nothingToKeep.installDir = dir.Path().string();
  ASSERT_TRUE(test::HandOverWith(state.backups, nothingToKeep));
  state.damagedFiles = {0};
  state.controls.filePageShown = false;
  ApplyPass(state, Figures(TorrentState::Downloading, 1.0f));
  EXPECT_EQ(state.controls.fileInfoPage.listCtrl.RowCount(), 0);
  EXPECT_EQ(state.progress.Get().files.repaired, 1);
  EXPECT_EQ(state.controls.torrentInfoPage.listCtrl.RowCount(), 1);
  // Shown again, the page is written whole at the next pass.
  state.controls.filePageShown = true;
  ApplyPass(state, Figures(TorrentState::Downloading, 1.0f));
  EXPECT_EQ(state.controls.fileInfoPage.listCtrl.CellText(0, 3), "100");
}

TEST_F(ApplyPassTest, SeedingBeforeTheHandOverStartsNoIntegration) {
  state.controls.statusText.SetText("【2/5】 获取本地文件的损坏信息......");
  RunMonitorPass(state, Figures(TorrentState::Seeding, 1.0f));
  EXPECT_EQ(state.backups.Stage(), RepairStage::Planned);
  EXPECT_NE(state.progress.CurrentPhase(), ui::Phase::Integration);
  EXPECT_EQ(state.controls.statusText.Text(), "【2/5】 获取本地文件的损坏信息......");
  EXPECT_EQ(state.controls.stateCaption.Text(), "做种中");
  EXPECT_EQ(state.controls.fileInfoPage.listCtrl.CellText(0, 3), "100");
}

TEST_F(ApplyPassTest, SeedingAfterTheHandOverIntegratesOnce) {
  test::TempDir dir;
  test::WriteFile(dir.Path() / "a.pak", std::string(1500, 'x'));
  std::filesystem::create_directory(dir.Path() / "zq5backup");
  state.repairFiles = CatalogOfList({{0, FileEntry{dir.Join("a.pak"), 1000, 0, 1.0f}}});
  state.engine.SetInstallDir(dir.Path().string());
  JournalPlan nothingToKeep;
  nothingToKeep.installDir = dir.Path().string();
  ASSERT_TRUE(test::HandOverWith(state.backups, nothingToKeep));
  RunMonitorPass(state, Figures(TorrentState::Downloading, 0.9f));
  ASSERT_TRUE(state.controls.pauseButton.IsEnabled());
  // The refresh pass only paints: seeing the download's end, it leaves step 5 to the monitor.
  ApplyPass(state, Figures(TorrentState::Seeding, 1.0f));
  EXPECT_EQ(state.backups.Stage(), RepairStage::HandedOver);
  EXPECT_NE(state.progress.CurrentPhase(), ui::Phase::Integration);
  EXPECT_EQ(std::filesystem::file_size(dir.Path() / "a.pak"), 1500u);
  // A front end that shows the success text must already find the pause button off.
  std::vector<bool> pauseEnabledAtText;
  state.controls.statusText.SetListener(
      [&] { pauseEnabledAtText.push_back(state.controls.pauseButton.IsEnabled()); });
  state.controls.statusText.TakeChanged();  // as a front end that has shown the last text

  RunMonitorPass(state, Figures(TorrentState::Seeding, 1.0f));
  state.controls.statusText.SetListener(nullptr);
  EXPECT_EQ(pauseEnabledAtText, std::vector<bool>{false});
  EXPECT_EQ(state.backups.Stage(), RepairStage::Integrated);
  EXPECT_EQ(state.progress.CurrentPhase(), ui::Phase::Succeeded);
  EXPECT_FALSE(state.progress.Get().transferShown);
  EXPECT_EQ(std::filesystem::file_size(dir.Path() / "a.pak"), 1000u);
  EXPECT_EQ(state.controls.statusText.Text(), "修复成功完成，请点击【取消修复】按钮退出程序！");

  // A later pass only shows the success text: the file is not examined again.
  test::WriteFile(dir.Path() / "a.pak", std::string(1200, 'y'));
  state.controls.statusText.SetText("other");
  RunMonitorPass(state, Figures(TorrentState::Seeding, 1.0f));
  EXPECT_EQ(std::filesystem::file_size(dir.Path() / "a.pak"), 1200u);
  EXPECT_EQ(state.controls.statusText.Text(), "修复成功完成，请点击【取消修复】按钮退出程序！");
}

}  // namespace
}  // namespace mendwell

namespace mendwell {
namespace {

TEST(RefreshPassTest, PassWithoutATorrentShowsEmptyFigures) {
  test::RecordingFrontend frontend;
  RepairState state(frontend);
  state.controls.statusText.SetText("【2/5】 获取本地文件的损坏信息......");
  RunRefreshPass(state);  // the engine has no torrent: state "finished", progress 0 / 0
  EXPECT_EQ(state.LastState(), "finished");
  EXPECT_EQ(state.controls.stateCaption.Text(), "下载结束");
  EXPECT_EQ(state.controls.progressBar.Pos(), 0);
  EXPECT_FALSE(state.controls.pauseButton.IsEnabled());
  EXPECT_EQ(state.controls.statusText.Text(), "【2/5】 获取本地文件的损坏信息......");
  EXPECT_EQ(state.controls.fileInfoPage.listCtrl.RowCount(), 0);
  EXPECT_TRUE(frontend.Boxes().empty());
  state.minimized.store(true);
  RunRefreshPass(state);
  EXPECT_EQ(state.controls.window.Title(), "下载结束 0%");
}

}  // namespace
}  // namespace mendwell
