/*
 * Checks how the command-line front end speaks, answers and ends the process, and how the final
 * summary and byte counts are worded. Messages and questions go through ShowMessage while standard
 * error is captured, so the text and the returned answer are both compared. EndProcess does not
 * come back, so each leave runs in a death test that builds its own Console and CliFrontend and
 * sets a leave reason where one matters. The summary tests need none of this: they compare plain
 * strings.
 */
#include "cli/CliFrontend.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "cli/Summary.h"
#include "repair/RepairTexts.h"
#include "support/ExitCodes.h"

namespace mendwell::cli {
namespace {

const char* kCaption = "Quillon游戏客户端文件修复工具(V1.00)";

// The message ends in \r\n but the expected line ends in a single \n, so the page's line ending
// must be replaced, not added to. A plain message is answered Ok without any input being read.
TEST(CliFrontend, MessagesGoToStderrWithTheirCaption) {
  Console console(stdout, stderr, false);
  CliFrontend frontend(console, OnCancel::Restore);
  testing::internal::CaptureStderr();
  const auto answer = frontend.ShowMessage(
      {ui::MessageKind::Failure, "连接BT服务器下载.torrent文件失败！\r\n", kCaption});
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            std::string(kCaption) + ": 连接BT服务器下载.torrent文件失败！\n");
  EXPECT_EQ(answer, ui::MessageAnswer::Ok);
}

// Nobody is asked: with Interrupt as the leave reason the exit question gets Yes, and
// OnCancel::Keep turns the restore question into No. Each question is still printed with its
// answer.
TEST(CliFrontend, AnswersQuestionsByTheFlagsAndSaysSo) {
  Console console(stdout, stderr, false);
  CliFrontend frontend(console, OnCancel::Keep);
  frontend.SetLeaveReason(LeaveReason::Interrupt);
  testing::internal::CaptureStderr();
  EXPECT_EQ(frontend.ShowMessage({ui::MessageKind::ConfirmExit, kConfirmExitText, kCaption}),
            ui::MessageAnswer::Yes);
  EXPECT_EQ(frontend.ShowMessage({ui::MessageKind::AskRestore, kAskRestoreText, kCaption}),
            ui::MessageAnswer::No);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(std::string(kConfirmExitText) + " -> Yes"), std::string::npos) << err;
  EXPECT_NE(err.find(std::string(kAskRestoreText) + " -> No"), std::string::npos) << err;
}

// The end of the process, as a POSIX parent sees it, for the ways the front end leaves.
// The leave after success ends with the repair's own 0; the front end maps nothing.
TEST(CliFrontendDeathTest, LeavingAfterSuccessEndsWithTheRepairsZero) {
  EXPECT_EXIT(
      {
        Console console(stdout, stderr, false);
        CliFrontend frontend(console, OnCancel::Restore);
        frontend.SetLeaveReason(LeaveReason::Success);
        frontend.EndProcess(0);
      },
      testing::ExitedWithCode(0), "");
}

// A POSIX parent receives only the low eight bits of an exit status, so the -1 passed here arrives
// as 255.
TEST(CliFrontendDeathTest, ACancelEndsWith255) {
  EXPECT_EXIT(
      {
        Console console(stdout, stderr, false);
        CliFrontend frontend(console, OnCancel::Restore);
        frontend.SetLeaveReason(LeaveReason::Interrupt);
        frontend.EndProcess(-1);
      },
      testing::ExitedWithCode(mendwell::test::kFailureExitCode), "");
}

// The code given to EndProcess decides, not the earlier Success reason. The call comes from a
// second thread and must end the whole process; if it merely returned, join would finish and the
// death test would fail.
TEST(CliFrontendDeathTest, AFailureOnAnotherThreadWhileLeavingAfterSuccessEndsWith255) {
  EXPECT_EXIT(
      {
        Console console(stdout, stderr, false);
        CliFrontend frontend(console, OnCancel::Restore);
        frontend.SetLeaveReason(LeaveReason::Success);
        std::thread([&] { frontend.EndProcess(-1); }).join();
      },
      testing::ExitedWithCode(mendwell::test::kFailureExitCode), "");
}

TEST(CliFrontendDeathTest, TheExitHookRunsOnceWithTheCode) {
  EXPECT_EXIT(
      {
        Console console(stdout, stderr, false);
        CliFrontend frontend(console, OnCancel::Restore);
        frontend.SetExitHook([&](int code) { console.ErrorLine("hook " + std::to_string(code)); });
        frontend.SetLeaveReason(LeaveReason::Success);
        frontend.EndProcess(0);
      },
      testing::ExitedWithCode(0), "hook 0");
}

TEST(CliFrontendDeathTest, ReasonsGoToStderr) {
  EXPECT_EXIT(
      {
        Console console(stdout, stderr, false);
        CliFrontend frontend(console, OnCancel::Restore);
        frontend.ReportReason("metainfo download from http://x/ failed: refused");
        frontend.EndProcess(-1);
      },
      testing::ExitedWithCode(mendwell::test::kFailureExitCode),
      "mendwell-cli: metainfo download from http://x/ failed: refused");
}

TEST(Summary, ShowsTheFiguresItHasAndDashesForTheOthers) {
  SummaryFigures figures;
  figures.success = true;
  figures.filesChecked = 12;
  figures.damaged = 7;
  figures.repaired = 7;
  // 3 * 1048576 + 524288 is 3670016 bytes, which is exactly 3.5 MiB.
  figures.bytesDownloaded = 3 * 1048576 + 524288;
  figures.seconds = 12.34;
  // 1.25 is exact in binary, a true tie between 1.2 and 1.3; the expected text takes the even
  // digit, 1.2.
  figures.checkSeconds = 1.25;
  const std::string text = FormatSummary(figures);
  EXPECT_NE(text.find("repair succeeded"), std::string::npos);
  EXPECT_NE(text.find("files checked 12, damaged 7, backed up -, repaired 7"), std::string::npos)
      << text;
  EXPECT_NE(text.find("downloaded 3.5 MiB (3670016 bytes)"), std::string::npos) << text;
  EXPECT_NE(text.find("time 12.3 s, check 1.2 s"), std::string::npos) << text;
  // A figure that was left unset must not appear as a zero, which would read as a measurement.
  EXPECT_EQ(text.find("repair 0"), std::string::npos);
}

TEST(Summary, ByteTextPicksTheUnit) {
  EXPECT_EQ(ByteText(0), "0 B");
  EXPECT_EQ(ByteText(1023), "1023 B");
  EXPECT_EQ(ByteText(1536), "1.5 KiB");
  EXPECT_EQ(ByteText(300LL * 1048576), "300.0 MiB");
}

}  // namespace
}  // namespace mendwell::cli
