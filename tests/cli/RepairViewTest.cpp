/*
 * Drives the terminal view with hand-set controls and progress, then compares what reached two
 * temporary streams. Texts are taken in when a control is written and come out at the next Render,
 * so tests set several texts, call Render with a chosen time and read the stream back. Phases and
 * source faults are handed over by direct calls instead. The last test feeds one set of transfer
 * figures to the status line, the download page and the JSON record and checks that the three
 * agree.
 */
#include "cli/RepairView.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "cli/Answers.h"
#include "cli/RepairRecords.h"
#include "engine/PageBuilders.h"
#include "repair/refresh/RefreshRules.h"

#include <nlohmann/json.hpp>
#include "repair/RepairTexts.h"
#include "repair/log/RepairLog.h"

namespace mendwell::cli {
namespace {

// Reads back everything written to a temporary stream.
std::string Contents(std::FILE* file) {
  // Flushing and rewinding lets a stream that was just written be read from its start. Each call
  // returns the full contents, so a test compares the whole output and not only what came since
  // the last read.
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  return text;
}

// Member order matters: members are initialised in the order they are declared, so the controls,
// progress and both streams must stand before the console, and the console before the view that is
// built on it.
struct Fixture {
  ui::StaticText statusText, stateCaption;
  ui::ProgressBar progressBar;
  ui::ListView logList;
  ui::RepairProgress progress;
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  Console console;
  RepairView view;
  // Tests pass this time plus an offset to Render and OnPhase, so intervals of seconds are checked
  // without waiting.
  Clock::time_point t0 = Clock::now();

  Fixture(bool terminal, bool verbose)
      : console(out, err, terminal),
        view({statusText, stateCaption, progressBar, logList, progress}, console,
             {verbose, std::chrono::milliseconds(5000)}) {
    // With 10000 steps a position is the percentage times 100: 1500 is drawn as 15%.
    progressBar.SetRange(0, 10000);
    // Attached before a test writes its first text, so that no text is set while the view is not
    // yet listening.
    view.Attach(nullptr);
  }
  // A download line, marked as the transfer figures the way the core marks it.
  void Transfer(const char* text) {
    // The mark is set before the text because the view takes the text in as it is written; the
    // mark must already say which kind of line it is.
    progress.SetTransferShown(true);
    statusText.SetText(text);
  }
  void Step(const char* text) {
    // Cleared before the text for the same reason, otherwise a step could be taken for a download
    // line, which is rate limited and may be replaced by a newer one.
    progress.SetTransferShown(false);
    statusText.SetText(text);
  }
  ~Fixture() {
    std::fclose(out);
    std::fclose(err);
  }
};

const char* kDownload1 = "下载：12.5KB/S\t上传：3KB/S\t120/800MB [15%]\t剩余时间：928.4分钟";
const char* kDownload2 = "下载：20KB/S\t上传：3KB/S\t400/800MB [50%]\t剩余时间：10.1分钟";

// The 2/5 text is set twice in a row and printed once. All four texts are set before the first
// Render, so intermediate ones must be queued, not just the last one read. The second Render
// prints only what was added since.
TEST(RepairView, PrintsEachNewStepTextOnceAndInOrder) {
  Fixture f(false, false);
  for (const char* text :
       {"连接BT服务器下载.torrent文件成功！\r\n", "【1/5】 保存本地文件的信息......",
        "【2/5】 获取本地文件的损坏信息......", "【2/5】 获取本地文件的损坏信息......"})
    f.statusText.SetText(text);
  f.view.Render(f.t0);
  f.Step("【3/5】 备份本地的损坏文件......");
  f.Step("【4/5】 修复本地的损坏文件......");
  f.view.Render(f.t0);
  EXPECT_EQ(Contents(f.out),
            "连接BT服务器下载.torrent文件成功！\n【1/5】 保存本地文件的信息......\n"
            "【2/5】 获取本地文件的损坏信息......\n【3/5】 备份本地的损坏文件......\n"
            "【4/5】 修复本地的损坏文件......\n");
}

// The fixture's interval is 5000 ms. The first figures print at t0, the second are held at 1 s and
// print at 6 s, though no new text came in between. The steps at 7 s print at once, because the
// limit covers download lines only. Tabs become two spaces and the state caption goes in front.
TEST(RepairView, PlainOutputRateLimitsTheDownloadLines) {
  Fixture f(false, false);
  f.stateCaption.SetText("数据下载中...");
  f.Step("【4/5】 修复本地的损坏文件......");
  f.Transfer(kDownload1);
  f.view.Render(f.t0);
  f.Transfer(kDownload2);
  f.view.Render(f.t0 + std::chrono::seconds(1));  // too soon for another line
  f.view.Render(f.t0 + std::chrono::seconds(6));
  f.Step("【5/5】 整合修复数据......");
  f.Step(kRepairSucceededText);
  f.view.Render(f.t0 + std::chrono::seconds(7));
  EXPECT_EQ(Contents(f.out),
            "【4/5】 修复本地的损坏文件......\n"
            "数据下载中...  下载：12.5KB/S  上传：3KB/S  120/800MB [15%]  剩余时间：928.4分钟\n"
            "数据下载中...  下载：20KB/S  上传：3KB/S  400/800MB [50%]  剩余时间：10.1分钟\n"
            "【5/5】 整合修复数据......\n" +
                std::string(kRepairSucceededText) + "\n");
}

TEST(RepairView, PlainOutputKeepsTheLastFiguresOfAShortDownload) {
  Fixture f(false, false);
  f.Step("【4/5】 修复本地的损坏文件......");
  f.Transfer(kDownload1);
  f.view.Render(f.t0);
  f.Transfer(kDownload2);  // never printed by the timer
  f.Step("【5/5】 整合修复数据......");
  // Only 100 ms have passed, far less than the interval, yet the pending figures must come out
  // because a step follows them. Without this a short download would end on an outdated line.
  f.view.Render(f.t0 + std::chrono::milliseconds(100));
  const std::string out = Contents(f.out);
  EXPECT_NE(out.find("400/800MB [50%]"), std::string::npos) << out;
  EXPECT_LT(out.find("400/800MB"), out.find("【5/5】"));
}

TEST(RepairView, TerminalOutputRedrawsOneBarLine) {
  Fixture f(true, false);
  f.Step("【4/5】 修复本地的损坏文件......");
  f.Transfer(kDownload1);
  f.progressBar.SetPos(1500);
  f.view.Render(f.t0);
  f.Transfer(kDownload2);
  f.progressBar.SetPos(5000);
  f.view.Render(f.t0 + std::chrono::milliseconds(100));
  f.Step("【5/5】 整合修复数据......");
  f.view.Render(f.t0 + std::chrono::milliseconds(200));
  const std::string out = Contents(f.out);
  // Carriage return, erase to the end of the line, then the bar's opening bracket: the mark of one
  // redraw. Searching from first + 1 below finds the next redraw.
  const auto first = out.find("\r\033[K[");
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_NE(out.find(" 15%", first), std::string::npos);
  const auto second = out.find("\r\033[K[", first + 1);
  ASSERT_NE(second, std::string::npos) << out;
  EXPECT_NE(out.find(" 50%", second), std::string::npos);
  // The last bar stays on screen (not cleared) and the step text starts a new line.
  const auto step = out.find("\n【5/5】 整合修复数据......\n");
  ASSERT_NE(step, std::string::npos) << out;
  EXPECT_GT(step, second);
  // No carriage return may follow the last redraw, since it would let the step text overwrite the
  // finished bar.
  EXPECT_EQ(out.find("\r", second + 1), std::string::npos) << out;
}

// Backup ends the check and Download begins the repair, so the expected marks are t, t+1 s, t+2 s
// and, for success, t+4 s. Integration sets no mark that is checked here. The second Check at t+5
// s must leave the first one's time in place.
TEST(RepairView, StepsAndSuccessComeFromThePhaseNeverFromATheText) {
  Fixture f(false, false);
  f.Step(kRepairSucceededText);  // the text alone says nothing
  EXPECT_FALSE(f.view.SuccessSeen());
  const Clock::time_point t = f.t0;
  f.view.OnPhase(ui::Phase::Check, t);
  f.view.OnPhase(ui::Phase::Backup, t + std::chrono::seconds(1));
  f.view.OnPhase(ui::Phase::Download, t + std::chrono::seconds(2));
  EXPECT_FALSE(f.view.SuccessSeen());
  f.view.OnPhase(ui::Phase::Integration, t + std::chrono::seconds(3));
  f.view.OnPhase(ui::Phase::Succeeded, t + std::chrono::seconds(4));
  f.view.OnPhase(ui::Phase::Check, t + std::chrono::seconds(5));  // a repeat changes nothing
  EXPECT_TRUE(f.view.SuccessSeen());
  // The assertion comes before the dereferences below, because reading an empty optional is
  // undefined.
  const auto milestones = f.view.GetMilestones();
  ASSERT_TRUE(milestones.checkBegin && milestones.checkEnd && milestones.repairBegin &&
              milestones.success);
  EXPECT_EQ(*milestones.checkBegin, t);
  EXPECT_EQ(*milestones.checkEnd, t + std::chrono::seconds(1));
  EXPECT_EQ(*milestones.repairBegin, t + std::chrono::seconds(2));
  EXPECT_EQ(*milestones.success, t + std::chrono::seconds(4));
}

TEST(RepairView, CapturesTextsWrittenFromAnotherThread) {
  Fixture f(false, false);
  std::thread writer([&] {
    f.Step("【1/5】 保存本地文件的信息......");
    f.Step("【2/5】 获取本地文件的损坏信息......");
  });
  // Joining first makes both texts certain to be written before Render, so the output is the same
  // on every run.
  writer.join();
  f.view.Render(f.t0);
  EXPECT_EQ(Contents(f.out),
            "【1/5】 保存本地文件的信息......\n【2/5】 获取本地文件的损坏信息......\n");
}

// Each Render prints the rows added since the one before, in the order they were added, and the
// third Render, with nothing new, prints nothing. A repeated entry adds no row but changes the
// last one to (×2), and that change must be noticed and printed too.
TEST(RepairView, VerbosePrintsNewLogLinesOldestFirstAndStateCaptions) {
  Fixture f(false, true);
  RepairLog log(f.logList);  // the log page's own writer
  const auto now = RepairLog::Clock::now();
  f.stateCaption.SetText("检测中");
  log.Add(now, "game: state changed to: checking");
  f.view.Render(f.t0);
  log.Add(now, "game checked");
  log.Add(now, "game paused");
  f.view.Render(f.t0);
  f.view.Render(f.t0);
  log.Add(now, "game paused");  // folded on the page: its row shows it again
  f.view.Render(f.t0);
  EXPECT_EQ(Contents(f.out),
            "[检测中]\n  log: game: state changed to: checking\n  log: game checked\n"
            "  log: game paused\n  log: game paused (×2)\n");
}

// The tab becomes two spaces and the trailing \r\n is dropped, so the caller decides how the line
// ends.
TEST(DownloadLine, IsFlattened) {
  EXPECT_EQ(PlainDownloadLine("下载：0KB/S\t上传：0KB/S\r\n"), "下载：0KB/S  上传：0KB/S");
}

// Each source that sent damaged data is one line on standard error, once, in order; the
// JSON records carry the same facts.
TEST(SourceFaultLinesTest, EachFaultIsPrintedOnceAndRecordedOnce) {
  Fixture f(false, false);
  // The arguments are whether the source was dropped, the piece and the source. A drop concerns no
  // piece and passes -1; an empty source is printed as unknown.
  f.progress.AddSourceFault(false, 12, "127.0.0.1:6881 (peer)");
  f.view.OnSourceFaults(f.progress.Get().faults);
  f.progress.AddSourceFault(true, -1, "127.0.0.1:6881");
  f.progress.AddSourceFault(false, 12, "");
  // The full list is passed each time, not just the additions. Here it holds three faults of which
  // one was already printed, so two lines are due, and the identical call after it prints none.
  f.view.OnSourceFaults(f.progress.Get().faults);
  f.view.OnSourceFaults(f.progress.Get().faults);  // nothing new
  f.view.Render(f.t0);
  EXPECT_EQ(Contents(f.err),
            "mendwell-cli: piece 12 failed its hash check (sent by 127.0.0.1:6881 (peer))\n"
            "mendwell-cli: dropped 127.0.0.1:6881: it sent damaged data\n"
            "mendwell-cli: piece 12 failed its hash check (sent by an unknown source)\n");

  std::FILE* json = std::tmpfile();
  RepairRecords records(json, std::chrono::milliseconds(200));
  // The records first see the progress when all three faults are in it, so piecesFailed is already
  // 2 in the record of the first failed piece: it is the total at the time of writing, not a
  // running number. The second call must add nothing.
  records.OnProgress(f.progress.Get());
  records.OnProgress(f.progress.Get());
  const std::string out = Contents(json);
  std::fclose(json);
  EXPECT_NE(out.find(R"({"type":"bad-data","seconds":)"), std::string::npos) << out;
  EXPECT_NE(
      out.find(
          R"x("event":"piece-failed","piece":12,"source":"127.0.0.1:6881 (peer)","piecesFailed":2})x"),
      std::string::npos)
      << out;
  EXPECT_NE(out.find(R"("event":"source-dropped","source":"127.0.0.1:6881","piecesFailed":2})"),
            std::string::npos)
      << out;
  size_t records3 = 0;
  for (size_t at = out.find("bad-data"); at != std::string::npos; at = out.find("bad-data", at + 1))
    ++records3;
  // Two failed pieces and one dropped source.
  EXPECT_EQ(records3, 3u);
}

}  // namespace
}  // namespace mendwell::cli

namespace mendwell::cli {
namespace {

// The figures of one moment, as the status line, the download page and a progress record
// show them: one model, so each gives the same rate, total, connections and time left.
struct OneMoment {
  ui::TransferFigures transfer;
  const char* minutesText;  // on the status line and the page
};

// Returns the first row with the label. ADD_FAILURE is used because the fatal assertions cannot be
// used in a function that returns a value; the empty string then fails the caller's comparison as
// well.
std::string RowValue(const KeyedRows& rows, const std::string& label) {
  for (const auto& [key, value] : rows)
    if (key == label) return value;
  ADD_FAILURE() << "no row " << label;
  return "";
}

// Writes records to a temporary stream and returns the first one of type progress, skipping others
// that come before it, such as that of the phase. If there is none, the test is marked failed and
// a null value is returned.
nlohmann::json ProgressRecordOf(const ui::TransferFigures& transfer) {
  ui::RepairProgress progress;
  progress.EnterPhase(ui::Phase::Download);
  progress.SetTransfer(transfer);
  std::FILE* out = std::tmpfile();
  RepairRecords records(out, std::chrono::milliseconds(0));
  records.Tick(progress.Get(), Clock::now());
  const std::string text = Contents(out);
  std::fclose(out);
  // Relies on each record ending in a newline; end - start is the record's length without it.
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    const nlohmann::json record = nlohmann::json::parse(text.substr(start, end - start));
    if (record["type"] == "progress") return record;
    start = end + 1;
  }
  ADD_FAILURE() << "no progress record in " << text;
  return {};
}

TEST(OneModelTest, StatusLineDownloadPageAndRecordShowTheSameFigures) {
  ui::TransferFigures steady;
  steady.bytesDone = 300 << 20;
  steady.bytesTotal = 800 << 20;
  // 2560 * 1024 bytes per second, which the line and the page show as 2560 while the record keeps
  // the bytes.
  steady.downloadRate = 2560 * 1024;
  steady.uploadRate = 1024;
  steady.peers = 2;
  steady.seeds = 1;
  steady.connections = 3;
  steady.bytesDownloaded = 120 << 20;
  steady.bytesUploaded = 1 << 20;
  steady.failedBytes = 512 << 10;
  steady.distributedCopies = 1.5f;
  steady.minutesLeft = 3.3f;
  // Unknown values differ by output: the texts show "-", while the record leaves the field out.
  ui::TransferFigures starting = steady;  // no steady rate yet, distribution unknown
  starting.downloadRate = 0;
  starting.minutesLeft.reset();
  starting.distributedCopies.reset();

  for (const OneMoment& moment : {OneMoment{steady, "3.3分钟"}, OneMoment{starting, "-"}}) {
    const ui::TransferFigures& t = moment.transfer;
    SCOPED_TRACE(moment.minutesText);
    // The cast comes before the division, as dividing the integers would give 0; here 300 of 800
    // MB is 0.375.
    const std::string line = DownloadLine(t, static_cast<float>(t.bytesDone) / t.bytesTotal);
    const KeyedRows rows = DownloadInfoRows({t, "", {}, ""});
    const nlohmann::json record = ProgressRecordOf(t);

    EXPECT_NE(line.find(std::string("剩余时间：") + moment.minutesText), std::string::npos) << line;
    EXPECT_EQ(RowValue(rows, "剩余时间"), std::string(moment.minutesText) + "\r\n");
    EXPECT_EQ(record.contains("minutesLeft"), t.minutesLeft.has_value()) << record;
    // Compared with a tolerance, since 3.3 has no exact binary form and the value has been through
    // JSON text. It is read only when set, as the record has no such field otherwise.
    if (t.minutesLeft) EXPECT_FLOAT_EQ(record["minutesLeft"].get<float>(), *t.minutesLeft);

    const std::string rate = t.downloadRate > 0 ? "2560" : "0";
    EXPECT_NE(line.find("下载：" + rate), std::string::npos) << line;
    // rfind from position 0 tests that the row starts with the rate; the unit after it is not
    // compared.
    EXPECT_EQ(RowValue(rows, "下载速度").rfind(rate, 0), 0u) << RowValue(rows, "下载速度");
    EXPECT_EQ(record["downloadRate"].get<int64_t>(), static_cast<int64_t>(t.downloadRate));

    EXPECT_EQ(RowValue(rows, "有效conn数量"), "3\r\n");
    EXPECT_EQ(record["connections"], 3);
    EXPECT_EQ(RowValue(rows, "下载数量"), "120MB\r\n");
    EXPECT_EQ(record["bytesDownloaded"].get<int64_t>(), t.bytesDownloaded);
    // 512 << 10 is 524288 bytes, half of 1048576, hence 0.5MB on the page and the plain byte count
    // in the record.
    EXPECT_EQ(RowValue(rows, "失败数量"), "0.5MB\r\n");
    EXPECT_EQ(record["failedBytes"].get<int64_t>(), t.failedBytes);
    EXPECT_EQ(RowValue(rows, "分发数量"), t.distributedCopies ? "1.5\r\n" : "-\r\n");
    EXPECT_EQ(record.contains("distributedCopies"), t.distributedCopies.has_value()) << record;
  }
}

}  // namespace
}  // namespace mendwell::cli
