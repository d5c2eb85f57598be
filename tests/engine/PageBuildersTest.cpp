// The texts of the torrent and download pages and the status line.
#include <gtest/gtest.h>

#include "engine/PageBuilders.h"
#include "engine/TorrentEngine.h"
#include "support/TempDir.h"

namespace mendwell::test {
namespace {

// Compares the label and value rows of the two pages, and the figures of the status line, with
// texts written out in full. Most tests fill a figures struct by hand and pass it to a row
// builder, so no session is needed; the last one asks an engine that has no torrent. Labels gives
// the order of the rows and ValueOf the text of one of them. Every value ends in a line break,
// even an empty one, so the expected texts contain it too.
std::vector<std::string> Labels(const KeyedRows& rows) {
  std::vector<std::string> labels;
  for (const auto& row : rows) labels.push_back(row.first);
  return labels;
}

// The text for an absent label has no line break at its end, so it cannot be mistaken for a row
// whose value is empty.
std::string ValueOf(const KeyedRows& rows, const std::string& label) {
  for (const auto& row : rows)
    if (row.first == label) return row.second;
  return "<missing>";
}

TEST(PageBuilders, TorrentRowsInDisplayOrder) {
  TorrentPageFigures f;
  f.savePath = "/games/client";
  f.fileCount = 3;
  f.creator = "maker";
  f.pieceLength = 262144;
  f.name = "client";
  f.comment = "note";
  f.totalSize = 3000000000LL;
  const auto rows = TorrentInfoRows(f);
  EXPECT_EQ(Labels(rows),
            (std::vector<std::string>{"保存路径", "文件数量", "种子创建者", "种子块大小",
                                      "种子名字", "种子注释", "种子总尺寸"}));
  EXPECT_EQ(ValueOf(rows, "保存路径"), "/games/client\r\n");
  EXPECT_EQ(ValueOf(rows, "文件数量"), "3\r\n");
  EXPECT_EQ(ValueOf(rows, "种子创建者"), "maker\r\n");
  // 262144 / 1024 = 256.
  EXPECT_EQ(ValueOf(rows, "种子块大小"), "256KB\r\n");
  EXPECT_EQ(ValueOf(rows, "种子名字"), "client\r\n");
  EXPECT_EQ(ValueOf(rows, "种子注释"), "note\r\n");
  // 3000000000 / 1048576 is about 2861.02, shown with one decimal.
  EXPECT_EQ(ValueOf(rows, "种子总尺寸"), "2861.0MB\r\n");
}

TEST(PageBuilders, PieceLengthAndTotalSizeTexts) {
  // Piece lengths are shown in whole KB: 1000 bytes are less than one and give 0.
  const std::pair<int32_t, const char*> pieces[] = {
      {262144, "256KB\r\n"}, {32768, "32KB\r\n"}, {1000, "0KB\r\n"}};
  for (const auto& [length, text] : pieces) {
    TorrentPageFigures f;
    f.pieceLength = length;
    EXPECT_EQ(ValueOf(TorrentInfoRows(f), "种子块大小"), text);
  }
  // A decimal appears only where the division leaves a remainder: 1610612736 is exactly 1536 *
  // 1048576 and is shown without one.
  const std::pair<int64_t, const char*> sizes[] = {
      {3000000000LL, "2861.0MB\r\n"}, {1610612736LL, "1536MB\r\n"}, {0, "0MB\r\n"}};
  for (const auto& [size, text] : sizes) {
    TorrentPageFigures f;
    f.totalSize = size;
    EXPECT_EQ(ValueOf(TorrentInfoRows(f), "种子总尺寸"), text);
  }
}

TEST(PageBuilders, DownloadRowsInDisplayOrder) {
  // Figures left at their defaults still give all fourteen rows; none is dropped for lack of a
  // value.
  const auto rows = DownloadInfoRows(DownloadPageFigures{});
  EXPECT_EQ(Labels(rows), (std::vector<std::string>{
                              "分发数量", "服务器名字", "上传数量", "上传速度", "剩余时间",
                              "失败数量", "下载数量", "下载速度", "已完成进度", "已完成下载",
                              "有效conn数量", "有效peer数量", "有效seed数量", "种子的状态"}));
  for (const auto& row : rows) EXPECT_TRUE(row.second.ends_with("\r\n")) << row.first;
}

TEST(PageBuilders, ZeroRateAndEmptyTorrent) {
  DownloadPageFigures f;
  f.stateName = "finished";
  const auto rows = DownloadInfoRows(f);
  // No time can be given, and the library does not know the distribution: "-".
  EXPECT_EQ(ValueOf(rows, "剩余时间"), "-\r\n");
  EXPECT_EQ(ValueOf(rows, "分发数量"), "-\r\n");
  EXPECT_EQ(ValueOf(rows, "下载速度"), "0KB/S\r\n");
  EXPECT_EQ(ValueOf(rows, "上传速度"), "0KB/S\r\n");
  // With a total of zero there is nothing to divide by, and the progress must read 0%.
  EXPECT_EQ(ValueOf(rows, "已完成进度"), "0%\r\n");
  EXPECT_EQ(ValueOf(rows, "服务器名字"), "\r\n");
  EXPECT_EQ(ValueOf(rows, "有效conn数量"), "0\r\n");
  EXPECT_EQ(ValueOf(rows, "种子的状态"), "finished\r\n");
}

TEST(PageBuilders, DownloadFiguresWithLargeCounts) {
  DownloadPageFigures f;
  // A reference into f: later changes to t show in the next DownloadInfoRows(f), while rows keeps
  // the texts of the earlier call.
  ui::TransferFigures& t = f.transfer;
  // Both sizes lie beyond 32 bits, so a narrowing anywhere on the way to the text would show.
  t.bytesTotal = 5LL << 30;
  t.bytesDone = 3LL << 30;
  t.downloadRate = 1048576.0f;
  t.uploadRate = 1536.0f;
  t.bytesUploaded = 1610612736LL;
  t.bytesDownloaded = 3000000000LL;
  t.failedBytes = 524288;
  t.distributedCopies = 2.75f;
  t.peers = 4;
  t.seeds = 2;
  t.connections = 6;
  // 2 GiB are left at 1 MiB/s, which is 2048 seconds or about 34.13 minutes. The page shows the
  // time it is given here; clearing it below gives "-" though the rate is unchanged.
  t.minutesLeft = 2048.0f / 60.0f;
  f.currentTracker = "http://127.0.0.1:1/announce";
  f.stateName = "downloading";
  const auto rows = DownloadInfoRows(f);
  EXPECT_EQ(ValueOf(rows, "剩余时间"), "34.1分钟\r\n");
  // No time given (nothing arriving steadily): "-".
  t.minutesLeft.reset();
  EXPECT_EQ(ValueOf(DownloadInfoRows(f), "剩余时间"), "-\r\n");
  EXPECT_EQ(ValueOf(rows, "下载速度"), "1024KB/S\r\n");
  // 1536 / 1024 = 1.5; the whole 1024 of the row above needs no decimal.
  EXPECT_EQ(ValueOf(rows, "上传速度"), "1.5KB/S\r\n");
  EXPECT_EQ(ValueOf(rows, "上传数量"), "1536MB\r\n");
  EXPECT_EQ(ValueOf(rows, "下载数量"), "2861.0MB\r\n");
  EXPECT_EQ(ValueOf(rows, "失败数量"), "0.5MB\r\n");
  // 3 GiB of 5 GiB.
  EXPECT_EQ(ValueOf(rows, "已完成进度"), "60%\r\n");
  EXPECT_EQ(ValueOf(rows, "已完成下载"), "3072MB\r\n");
  // 2.75 is shown as 2.7: the further digits are cut, not rounded up.
  EXPECT_EQ(ValueOf(rows, "分发数量"), "2.7\r\n");
  EXPECT_EQ(ValueOf(rows, "有效conn数量"), "6\r\n");
  EXPECT_EQ(ValueOf(rows, "有效peer数量"), "4\r\n");
  EXPECT_EQ(ValueOf(rows, "有效seed数量"), "2\r\n");
  EXPECT_EQ(ValueOf(rows, "服务器名字"), "http://127.0.0.1:1/announce\r\n");
  EXPECT_EQ(ValueOf(rows, "种子的状态"), "downloading\r\n");
  // The last seconds in seconds; a pause the user asked for is told by the state.
  t.minutesLeft = 0.06f;
  t.paused = true;
  // 0.06 minutes are 3.6 seconds, shown as 4. Below a minute the unit changes as well.
  EXPECT_EQ(ValueOf(DownloadInfoRows(f), "剩余时间"), "4秒\r\n");
  EXPECT_EQ(ValueOf(DownloadInfoRows(f), "种子的状态"), "downloading（已暂停）\r\n");
}

// A cap stands beside its rate, in KiB/s; the labels, their order and the other rows stay.
TEST(PageBuilders, ACapIsShownBesideItsRate) {
  // A limit of 0 means no cap and leaves the rate's text as it was. The largest one, 2097151
  // KiB/s, is 2147482624 bytes per second, just within a signed 32-bit integer.
  struct Case {
    const char* name;
    ui::RateLimits limits;
    const char* download;
    const char* upload;
  } cases[] = {
      {"no cap", {0, 0}, "512KB/S\r\n", "1.5KB/S\r\n"},
      {"download capped", {1024, 0}, "512KB/S (上限 1024KB/S)\r\n", "1.5KB/S\r\n"},
      {"upload capped", {0, 64}, "512KB/S\r\n", "1.5KB/S (上限 64KB/S)\r\n"},
      {"both capped", {2097151, 1}, "512KB/S (上限 2097151KB/S)\r\n", "1.5KB/S (上限 1KB/S)\r\n"},
  };
  DownloadPageFigures plain;
  plain.transfer.downloadRate = 524288.0f;
  plain.transfer.uploadRate = 1536.0f;
  // The rows without any cap are the measure for the rows that a cap must not touch.
  const KeyedRows uncapped = DownloadInfoRows(plain);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadPageFigures f = plain;
    f.rateLimits = c.limits;
    const KeyedRows rows = DownloadInfoRows(f);
    EXPECT_EQ(Labels(rows), Labels(uncapped));
    EXPECT_EQ(ValueOf(rows, "下载速度"), c.download);
    EXPECT_EQ(ValueOf(rows, "上传速度"), c.upload);
    // Rows are compared by position, which works because the labels and their order were compared
    // above.
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].first == "下载速度" || rows[i].first == "上传速度") continue;
      EXPECT_EQ(rows[i].second, uncapped[i].second) << rows[i].first;
    }
  }
  // The figures carry the caps over from the snapshot.
  EngineSnapshot snapshot;
  // The download cap comes first, then the upload cap; different numbers would reveal a swap.
  snapshot.rateLimits = {300, 20};
  EXPECT_EQ(DownloadFiguresOf(snapshot, {}).rateLimits.downloadRateLimit, 300);
  EXPECT_EQ(DownloadFiguresOf(snapshot, {}).rateLimits.uploadRateLimit, 20);
}

TEST(PageBuilders, StatusSummary) {
  const auto moving = MakeStatusSummary(1048576.0f, 10.0f, 3LL << 30, 5LL << 30);
  EXPECT_EQ(moving.downloadSpeed, 1048576.0f);
  EXPECT_EQ(moving.uploadSpeed, 10.0f);
  EXPECT_EQ(moving.totalDone, 3LL << 30);
  EXPECT_EQ(moving.totalSize, 5LL << 30);
  // The summary works out the time itself: (5 GiB - 3 GiB) / 1 MiB/s = 2048 seconds, divided by
  // 60.
  EXPECT_FLOAT_EQ(moving.remainingMinutes, 2048.0f / 60.0f);
  // With a rate of zero or below no time can be worked out. The summary then holds 0, where the
  // page shows "-".
  EXPECT_EQ(MakeStatusSummary(0.0f, 0.0f, 1, 100).remainingMinutes, 0.0f);
  EXPECT_EQ(MakeStatusSummary(-5.0f, 0.0f, 1, 100).remainingMinutes, 0.0f);
}

TEST(PageBuilders, EngineWithoutTorrentShowsEmptyFigures) {
  TempDir install;
  TorrentEngine engine;
  engine.SetInstallDir(install.Str());
  const auto torrent = engine.GetTorrentInfoRows();
  EXPECT_EQ(ValueOf(torrent, "保存路径"), install.Str() + "\r\n");
  EXPECT_EQ(ValueOf(torrent, "种子块大小"), "0KB\r\n");
  EXPECT_EQ(ValueOf(torrent, "种子总尺寸"), "0MB\r\n");
  EXPECT_EQ(ValueOf(torrent, "种子名字"), "\r\n");
  const auto download = engine.GetDownloadInfoRows();
  // Without a torrent the state reads "finished", the same as for a torrent that has ended.
  EXPECT_EQ(ValueOf(download, "种子的状态"), "finished\r\n");
  EXPECT_EQ(ValueOf(download, "有效peer数量"), "0\r\n");
  // The engine's caps reach its page.
  engine.SetRateLimits({256, 0});
  // The caps are kept by the engine and shown even before a torrent is added.
  EXPECT_EQ(ValueOf(engine.GetDownloadInfoRows(), "下载速度"), "0KB/S (上限 256KB/S)\r\n");
  EXPECT_EQ(engine.TakeSnapshot().rateLimits.downloadRateLimit, 256);
  const auto summary = engine.GetStatusSummary();
  EXPECT_EQ(summary.totalSize, 0);
  EXPECT_EQ(summary.remainingMinutes, 0.0f);
}

}  // namespace
}  // namespace mendwell::test
