// mendwell-cli end to end: a published client on loopback (opentracker, a seeder and an
// HTTP server for the metainfo), a damaged installed copy, the repair as a child process.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <regex>

#include "E2eClient.h"
#include "support/CliProcess.h"
#include "support/ClientFolder.h"
#include "support/FreePort.h"
#include "support/HttpTestServer.h"
#include "support/Metainfo.h"
#include "support/TempDir.h"
#include "support/TestSwarm.h"
#include "support/Wait.h"

namespace fs = std::filesystem;

namespace mendwell::test {
namespace {

const char* kSuccessText = "修复成功完成，请点击【取消修复】按钮退出程序！";
const char* kCaption = "Quillon游戏客户端文件修复工具(V1.00)";
const char* kRestoreQuestion = "下载还未完成，您希望恢复修复前的状态吗？";

class RepairE2e : public testing::Test {
 protected:
  void SetUp() override {
    WriteClientFolder(client, E2eLayout());
    CopyFolder(client, install);
  }
  std::vector<std::string> CliArgs(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"--install-dir", install.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  TempDir clientDir, installDir;
  fs::path client = clientDir.Path() / "client";
  fs::path install = installDir.Path() / "install";
};

TEST_F(RepairE2e, TheDamageSetEndsByteIdenticalWithNoBackupsLeft) {
  TestSwarm swarm(client);
  const DamageSet damage = DamageInstallation(install);
  ASSERT_NE(Differences(FolderFiles(client), FolderFiles(install)), "");
  // What --check-only says of the damage, with the log file off: the repair's log must name
  // every one of its files the same way.
  WriteRepairConfig(install, swarm.MetainfoUrl(), false);
  const CliResult check = RunCli({"--install-dir", install.string(), "--check-only"});
  ASSERT_EQ(check.exitCode, 1) << check.out << check.err;
  std::vector<std::string> problemLines;
  for (size_t at = 0, end; (end = check.out.find('\n', at)) != std::string::npos; at = end + 1)
    if (check.out.compare(at, 15, "修复计划：") != 0 && check.out.compare(at, 8, "Summary:") != 0)
      problemLines.push_back(check.out.substr(at, end - at));
  ASSERT_GE(problemLines.size(), 6u) << check.out;
  WriteRepairConfig(install, swarm.MetainfoUrl());

  const CliResult result = RunCli(CliArgs(), LoopbackEngineEnv());

  ASSERT_TRUE(result.exited) << result.out << result.err;
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  // Every file byte for byte, nothing more (the fetched metainfo is gone too).
  EXPECT_EQ(Differences(FolderFiles(client), FolderFiles(install)), "");
  EXPECT_FALSE(fs::exists(install / "zq5backup"));  // the journal went, then its folder
  // The log a player can send: the log page's lines with their times, the summary last.
  const std::string log = ReadFile(install / "zq5repair.log");
  EXPECT_NE(log.find(" 修复开始：安装目录" + install.string() + "，种子"), std::string::npos)
      << log;
  EXPECT_NE(log.find(" 修复结束：成功；"), std::string::npos) << log;
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )"))) << log;
  // First what a support desk asks: the program's version, the system, the library, the
  // settings in use; then the metainfo by name and info-hash, and every file found wrong.
  EXPECT_TRUE(std::regex_search(
      log, std::regex(
               R"(^\S+ \S+ 程序：mendwell-cli 1\.0\.0；系统：.*Linux .*；libtorrent 2\.\d+\.\d+)")))
      << log;
  EXPECT_NE(log.find(" 设置：刷新间隔"), std::string::npos) << log;
  EXPECT_NE(log.find("；配置文件qn_mw_cfg.xml已读取\n"), std::string::npos) << log;
  EXPECT_NE(log.find("：info-hash " + swarm.InfoHashHex() + "，"), std::string::npos) << log;
  for (const std::string& line : problemLines)
    EXPECT_NE(log.find(" " + line + "\n"), std::string::npos) << line << "\n" << log;
  EXPECT_LT(log.find(" 程序："), log.find(" 修复开始："));
  // The summary as the repair succeeded, then the leave's question with its answer.
  EXPECT_LT(log.rfind(" 修复结束：成功；"), log.rfind(" 消息框：您确定退出修复吗？；回答：是"));
  EXPECT_NE(result.out.find(kSuccessText), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Summary: repair succeeded"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("【4/5】"), std::string::npos) << result.out;
  // At least the five files changed in place and the missing one count as damaged
  // (a bad piece across a file boundary also marks its intact neighbour), all repaired.
  std::smatch figures;
  ASSERT_TRUE(std::regex_search(
      result.out, figures, std::regex("damaged ([0-9]+), backed up ([0-9]+), repaired ([0-9]+)")))
      << result.out;
  EXPECT_GE(std::stoi(figures[1]), 6);
  EXPECT_GE(std::stoi(figures[2]), 5);
  EXPECT_EQ(figures[3], figures[1]);
  // The only box on the way: the exit question the front end answered itself.
  EXPECT_EQ(result.err, std::string(kCaption) + ": 您确定退出修复吗？ -> Yes\n");
}

// Ctrl-C while seeding after success ends the seeding early; the repair stands: 0.
TEST_F(RepairE2e, CtrlCWhileKeepSeedingLeavesLikeSuccess) {
  TestSwarm swarm(client);
  DamageInstallation(install);
  WriteRepairConfig(install, swarm.MetainfoUrl());

  CliProcess cli(CliArgs({"--keep-seeding", "600", "--verbose"}), LoopbackEngineEnv());
  const bool seeding =
      WaitUntil([&] { return cli.Stdout().find("Seeding for 600 s") != std::string::npos; },
                std::chrono::seconds(120), std::chrono::milliseconds(50));
  ASSERT_TRUE(seeding) << cli.Stdout() << cli.Stderr();
  EXPECT_EQ(cli.Stdout().find("Summary:"), std::string::npos) << "left before the seeding time";
  cli.Signal(SIGINT);
  const CliResult result = cli.Wait(std::chrono::seconds(60));

  ASSERT_TRUE(result.exited) << result.out << result.err;
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_EQ(Differences(FolderFiles(client), FolderFiles(install)), "");
  EXPECT_EQ(FilesBelow(install / "zq5backup"), std::vector<std::string>{});
  // --verbose: the state captions and the engine's log lines.
  EXPECT_NE(result.out.find("[做种中]"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("  log: "), std::string::npos) << result.out;
}

// A cancel while the download runs, answered by --on-cancel.
class CancelE2e : public RepairE2e {
 protected:
  struct Outcome {
    CliResult result;
    std::map<std::string, std::string> before;  // the damaged installation
    DamageSet damage;
  };

  Outcome CancelDuringDownload(const std::string& onCancel, int signal = SIGINT) {
    SwarmOptions options;
    options.seeder = false;  // the slow seeder below serves the pieces
    TestSwarm swarm(client, options);
    SlowSeeder seeder(client, swarm.MetainfoBytes(), 32 * 1024);
    Outcome outcome;
    outcome.damage = DamageInstallation(install);
    outcome.before = FolderFiles(install);
    WriteRepairConfig(install, swarm.MetainfoUrl());

    CliProcess cli(CliArgs({"--on-cancel", onCancel}), LoopbackEngineEnv());
    // The download line shows once the state is "downloading".
    const bool downloading =
        WaitUntil([&] { return cli.Stdout().find("下载：") != std::string::npos; },
                  std::chrono::seconds(90), std::chrono::milliseconds(50));
    EXPECT_TRUE(downloading) << cli.Stdout() << cli.Stderr();
    cli.Signal(signal);
    outcome.result = cli.Wait(std::chrono::seconds(60));
    return outcome;
  }
};

TEST_F(CancelE2e, RestoreBringsBackEveryBackedUpFileAndEndsWith255) {
  const Outcome outcome = CancelDuringDownload("restore");
  ASSERT_TRUE(outcome.result.exited) << outcome.result.out << outcome.result.err;
  EXPECT_EQ(outcome.result.exitCode, 255) << outcome.result.out << outcome.result.err;
  EXPECT_NE(outcome.result.err.find(std::string(kRestoreQuestion) + " -> Yes"), std::string::npos)
      << outcome.result.err;
  // Every file that was there before the repair has its bytes from before the repair
  // (the damaged ones from their backups, the others were never written).
  const auto after = FolderFiles(install);
  for (const auto& [path, bytes] : outcome.before) {
    auto found = after.find(path);
    ASSERT_NE(found, after.end()) << path;
    EXPECT_TRUE(found->second == bytes) << path << " differs from its state before the repair";
  }
  EXPECT_EQ(FilesBelow(install / "zq5backup"), std::vector<std::string>{});
  EXPECT_NE(outcome.result.out.find("Summary: repair not completed"), std::string::npos);
}

// A closed terminal (SIGHUP) cancels as Ctrl-C does.
TEST_F(CancelE2e, AHangUpRestoresAsCtrlCDoes) {
  const Outcome outcome = CancelDuringDownload("restore", SIGHUP);
  ASSERT_TRUE(outcome.result.exited) << outcome.result.out << outcome.result.err;
  EXPECT_EQ(outcome.result.exitCode, 255) << outcome.result.out << outcome.result.err;
  EXPECT_NE(outcome.result.err.find(std::string(kRestoreQuestion) + " -> Yes"), std::string::npos)
      << outcome.result.err;
  EXPECT_EQ(FolderFiles(install), outcome.before);
  EXPECT_FALSE(fs::exists(install / "zq5backup"));
}

TEST_F(CancelE2e, KeepLeavesTheJournalAndRollbackPutsEverythingBackLater) {
  const Outcome outcome = CancelDuringDownload("keep");
  ASSERT_TRUE(outcome.result.exited) << outcome.result.out << outcome.result.err;
  EXPECT_EQ(outcome.result.exitCode, 255) << outcome.result.out << outcome.result.err;
  EXPECT_NE(outcome.result.err.find(std::string(kRestoreQuestion) + " -> No"), std::string::npos)
      << outcome.result.err;
  // The journal, and the mark that the download was handed over under it.
  EXPECT_EQ(FilesBelow(install / "zq5backup"),
            (std::vector<std::string>{"zq5undo.handover", "zq5undo.journal"}));

  const CliResult rollback = RunCli({"--install-dir", install.string(), "--rollback"});
  ASSERT_TRUE(rollback.exited);
  EXPECT_EQ(rollback.exitCode, 0) << rollback.out << rollback.err;
  // Every file is as before the repair; what the download created is gone.
  EXPECT_EQ(FolderFiles(install), outcome.before);
  EXPECT_FALSE(fs::exists(install / outcome.damage.missing));
  EXPECT_FALSE(fs::exists(install / outcome.damage.missingFolder));
  EXPECT_FALSE(fs::exists(install / "zq5backup")) << "the emptied backup folder goes";
  EXPECT_NE(rollback.out.find(install.string() + "已恢复到修复前的状态"), std::string::npos)
      << rollback.out;

  const CliResult again = RunCli({"--install-dir", install.string(), "--rollback"});
  EXPECT_EQ(again.exitCode, 255);
  EXPECT_NE(again.err.find("没有需要恢复的修复（"), std::string::npos) << again.err;
}

// A check and a rollback append their lines to the log file too; with repairLog 0 a repair
// writes none.
TEST_F(CancelE2e, ChecksAndRollbacksAreLoggedAndTheLogCanBeTurnedOff) {
  const Outcome outcome = CancelDuringDownload("keep");
  ASSERT_EQ(outcome.result.exitCode, 255) << outcome.result.out << outcome.result.err;
  TestSwarm swarm(client);
  WriteRepairConfig(install, swarm.MetainfoUrl());
  const CliResult check = RunCli({"--install-dir", install.string(), "--check-only"});
  EXPECT_EQ(check.exitCode, 1) << check.out << check.err;
  const CliResult rollback = RunCli({"--install-dir", install.string(), "--rollback"});
  EXPECT_EQ(rollback.exitCode, 0) << rollback.out << rollback.err;
  const std::string log = ReadFile(install / "zq5repair.log");
  const size_t repairEnd = log.find(" 修复结束：");
  const size_t checked = log.find(" mendwell check of " + install.string() + " against ");
  const size_t summary = log.find(" Summary: " + install.string() + " does not match");
  const size_t rolledBack = log.find(" " + install.string() + "已恢复到修复前的状态");
  ASSERT_NE(repairEnd, std::string::npos) << log;
  ASSERT_NE(checked, std::string::npos) << log;
  ASSERT_NE(summary, std::string::npos) << log;
  ASSERT_NE(rolledBack, std::string::npos) << log;
  EXPECT_LT(repairEnd, checked);
  EXPECT_LT(checked, summary);
  EXPECT_LT(summary, rolledBack);

  fs::remove(install / "zq5repair.log");
  WriteRepairConfig(install, swarm.MetainfoUrl(), false);
  const CliResult repair = RunCli(CliArgs(), LoopbackEngineEnv());
  EXPECT_EQ(repair.exitCode, 0) << repair.out << repair.err;
  EXPECT_FALSE(fs::exists(install / "zq5repair.log"));
}

// A journal names its installation folder: copied along with the installation, the copy's
// rollback and repair refuse it, say why, and change nothing; in its own folder it still
// puts everything back.
TEST_F(CancelE2e, AJournalCopiedToAnotherInstallationIsRefused) {
  const Outcome outcome = CancelDuringDownload("keep");
  ASSERT_EQ(outcome.result.exitCode, 255) << outcome.result.out << outcome.result.err;
  TempDir copyDir;
  const fs::path copy = copyDir.Path() / "install";
  fs::copy(install, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  const auto copied = FolderFiles(copy);
  const std::string journal = ReadFile(copy / "zq5backup" / "zq5undo.journal");

  const CliResult rollback = RunCli({"--install-dir", copy.string(), "--rollback"});
  EXPECT_EQ(rollback.exitCode, 255) << rollback.out << rollback.err;
  EXPECT_NE(rollback.err.find("无法使用，没有改动任何文件：撤销日志属于另一个安装目录或另一个种子"
                              "文件（it is not this installation's: written for another "
                              "installation folder"),
            std::string::npos)
      << rollback.err;
  EXPECT_EQ(FolderFiles(copy), copied);

  // A repair of the copy, from a swarm of the same client, refuses the journal before
  // anything is written.
  TestSwarm swarm(client);
  WriteRepairConfig(copy, swarm.MetainfoUrl());
  const CliResult repair =
      RunCli({"--install-dir", copy.string()}, LoopbackEngineEnv(), std::chrono::seconds(120));
  EXPECT_EQ(repair.exitCode, 255) << repair.out << repair.err;
  EXPECT_NE(
      repair.err.find(std::string(kCaption) + ": zq5backup目录中的撤销日志属于另一个安装目录"),
      std::string::npos)
      << repair.err;
  EXPECT_NE(repair.err.find("written for another installation folder"), std::string::npos)
      << repair.err;
  EXPECT_EQ(FolderFiles(copy), copied);
  EXPECT_EQ(ReadFile(copy / "zq5backup" / "zq5undo.journal"), journal);

  const CliResult own = RunCli({"--install-dir", install.string(), "--rollback"});
  EXPECT_EQ(own.exitCode, 0) << own.out << own.err;
  EXPECT_EQ(FolderFiles(install), outcome.before);
}

// Inputs that end the start-up: the message on stderr, 255, the installation untouched.
struct BadInput {
  std::string name;
  std::string expectedMessage;      // empty: any message box
  std::string expectedReason = {};  // a part of the reason on stderr; empty: none asked
};

void PrintTo(const BadInput& input, std::ostream* os) { *os << input.name; }

class BadInputE2e : public RepairE2e, public testing::WithParamInterface<BadInput> {};

TEST_P(BadInputE2e, EndsWithTheStartUpMessageAnd255AndTouchesNothing) {
  const BadInput& input = GetParam();
  HttpTestServer server;
  std::string configText;
  if (input.name == "status404") {
    server.ServeText("/client.torrent", 404, "not here");
  } else if (input.name == "notBencoded") {
    server.ServeText("/client.torrent", 200, "hello world, this is no metainfo");
  } else if (input.name == "noFiles") {
    server.ServeText("/client.torrent", 200,
                     "d8:announce30:http://127.0.0.1:9/announce4:infod5:filesle4:name1:x"
                     "12:piece lengthi16384e6:pieces0:ee");
  } else if (input.name == "v2Only") {
    MetainfoOptions options;
    options.v2Only = true;
    server.ServeText("/client.torrent", 200, MakeMetainfo(client, options).bytes);
  } else if (input.name == "rewrittenPath") {
    server.ServeText("/client.torrent", 200,
                     HandMadeMetainfo(".", {{{"game.exe"}, 10}, {{"..", "outside.bin"}, 10}}));
  }
  server.Start();
  std::string url = server.Url("/client.torrent");
  if (input.name == "nothingListens") {
    const int port = FreePort();
    url = "http://127.0.0.1:" + std::to_string(port) + "/client.torrent";
  }
  if (input.name == "configNotXml")
    WriteFile(install / "qn_mw_cfg.xml", "this <is> not xml at all <<<");
  else
    WriteRepairConfig(install, url);
  const auto before = FolderFiles(install);
  const std::string configBefore = ReadFile(install / "qn_mw_cfg.xml");

  const CliResult result = RunCli(CliArgs(), LoopbackEngineEnv(), std::chrono::seconds(60));

  ASSERT_TRUE(result.exited) << result.out << result.err;
  EXPECT_EQ(result.exitCode, 255) << result.out << result.err;
  const std::string box = std::string(kCaption) + ": " + input.expectedMessage;
  EXPECT_NE(result.err.find(box), std::string::npos) << result.err;
  EXPECT_NE(result.err.find(input.expectedReason), std::string::npos) << result.err;
  // A metainfo that arrived but cannot be used is not left behind either.
  EXPECT_EQ(Differences(before, FolderFiles(install)), "");
  EXPECT_EQ(ReadFile(install / "qn_mw_cfg.xml"), configBefore);
  EXPECT_FALSE(fs::exists(install / "zq5backup"));
}

INSTANTIATE_TEST_SUITE_P(
    StartUp, BadInputE2e,
    testing::Values(BadInput{"status404", "连接BT服务器下载.torrent文件失败！"},
                    BadInput{"nothingListens", "连接BT服务器下载.torrent文件失败！"},
                    BadInput{"notBencoded", "Torrent文件不存在。"},
                    BadInput{"noFiles", "Torrent文件不存在。"},
                    // Refused with the reason before anything is written.
                    BadInput{"v2Only", "Torrent文件不存在。",
                             "下载的.torrent文件无法使用：它没有检测文件所用的v1区块校验值"},
                    BadInput{"rewrittenPath", "Torrent文件不存在。",
                             "它的路径“../outside.bin”不能用作文件名"},
                    // Defaults apply; the default metainfo URL answers nothing here.
                    BadInput{"configNotXml", "连接BT服务器下载.torrent文件失败！"}),
    [](const testing::TestParamInfo<BadInput>& info) { return info.param.name; });

}  // namespace
}  // namespace mendwell::test
