#include "cli/RepairView.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "cli/Answers.h"
#include "cli/RepairRecords.h"
#include "repair/RepairLog.h"
#include "repair/RepairTexts.h"

namespace mendwell::cli {
namespace {

// Reads back everything written to a temporary stream.
std::string Contents(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  return text;
}

struct Fixture {
  ui::StaticText statusText, stateCaption;
  ui::ProgressBar progressBar;
  ui::ListView logList;
  ui::RepairProgress progress;
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  Console console;
  RepairView view;
  Clock::time_point t0 = Clock::now();

  Fixture(bool terminal, bool verbose)
      : console(out, err, terminal),
        view({statusText, stateCaption, progressBar, logList, progress}, console,
             {verbose, std::chrono::milliseconds(5000)}) {
    progressBar.SetRange(0, 10000);
    view.Attach(nullptr);
  }
  // A download line, marked as the transfer figures the way the core marks it.
  void Transfer(const char* text) {
    progress.SetTransferShown(true);
    statusText.SetText(text);
  }
  void Step(const char* text) {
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
  EXPECT_EQ(out.find("\r", second + 1), std::string::npos) << out;
}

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
  writer.join();
  f.view.Render(f.t0);
  EXPECT_EQ(Contents(f.out),
            "【1/5】 保存本地文件的信息......\n【2/5】 获取本地文件的损坏信息......\n");
}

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

TEST(DownloadLine, IsFlattened) {
  EXPECT_EQ(PlainDownloadLine("下载：0KB/S\t上传：0KB/S\r\n"), "下载：0KB/S  上传：0KB/S");
}

// Each source that sent damaged data is one line on standard error, once, in order; the
// JSON records carry the same facts.
TEST(SourceFaultLinesTest, EachFaultIsPrintedOnceAndRecordedOnce) {
  Fixture f(false, false);
  f.progress.AddSourceFault(false, 12, "127.0.0.1:6881 (peer)");
  f.view.OnSourceFaults(f.progress.Get().faults);
  f.progress.AddSourceFault(true, -1, "127.0.0.1:6881");
  f.progress.AddSourceFault(false, 12, "");
  f.view.OnSourceFaults(f.progress.Get().faults);
  f.view.OnSourceFaults(f.progress.Get().faults);  // nothing new
  f.view.Render(f.t0);
  EXPECT_EQ(Contents(f.err),
            "mendwell-cli: piece 12 failed its hash check (sent by 127.0.0.1:6881 (peer))\n"
            "mendwell-cli: dropped 127.0.0.1:6881: it sent damaged data\n"
            "mendwell-cli: piece 12 failed its hash check (sent by an unknown source)\n");

  std::FILE* json = std::tmpfile();
  RepairRecords records(json, std::chrono::milliseconds(200));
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
  EXPECT_EQ(records3, 3u);
}

}  // namespace
}  // namespace mendwell::cli
