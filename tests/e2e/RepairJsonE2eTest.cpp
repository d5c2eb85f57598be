// mendwell-cli --json on a real repair: every line of standard output is one record, in the
// order the repair went, with the figures of the repair; the lines for a person go to
// standard error.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "E2eClient.h"
#include "support/CliProcess.h"
#include "support/ClientFolder.h"
#include "support/TempDir.h"
#include "support/TestSwarm.h"
#include "support/Wait.h"

namespace fs = std::filesystem;

namespace mendwell::test {
namespace {

using nlohmann::json;

// Every line of out as a JSON object; a line that is no object fails the test.
std::vector<json> Records(const std::string& out) {
  std::vector<json> records;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const json record = json::parse(line, nullptr, false);
    EXPECT_TRUE(record.is_object() && record.contains("type")) << "not a record: " << line;
    if (record.is_object()) records.push_back(record);
  }
  return records;
}

std::vector<json> OfType(const std::vector<json>& records, const std::string& type) {
  std::vector<json> found;
  for (const json& record : records)
    if (record.value("type", "") == type) found.push_back(record);
  return found;
}

std::vector<std::string> PhaseNames(const std::vector<json>& records) {
  std::vector<std::string> names;
  for (const json& record : OfType(records, "phase")) names.push_back(record["phase"]);
  return names;
}

class RepairJsonE2e : public testing::Test {
 protected:
  void SetUp() override {
    WriteClientFolder(client, E2eLayout());
    CopyFolder(client, install);
    for (const ClientFile& file : E2eLayout()) clientBytes += file.size;
  }
  std::vector<std::string> Args(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"--install-dir", install.string(), "--json"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  TempDir clientDir, installDir;
  fs::path client = clientDir.Path() / "client";
  fs::path install = installDir.Path() / "install";
  int64_t clientBytes = 0;
};

TEST_F(RepairJsonE2e, ARepairIsPhasesProgressOneAnswerAndTheSummary) {
  TestSwarm swarm(client);
  DamageInstallation(install);
  WriteRepairConfig(install, swarm.MetainfoUrl());

  const CliResult result = RunCli(Args({}), LoopbackEngineEnv());
  ASSERT_TRUE(result.exited) << result.out << result.err;
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(Differences(FolderFiles(client), FolderFiles(install)), "");
  const std::vector<json> records = Records(result.out);
  ASSERT_FALSE(records.empty()) << result.err;

  // The first record names the program and the installation; the metainfo's follows the
  // start-up's load, with its info-hash.
  EXPECT_EQ(records[0]["phase"], "start-up");
  EXPECT_EQ(records[0]["version"], "1.0.0");
  EXPECT_EQ(records[0]["installDir"], install.string());
  EXPECT_EQ(records[0]["metainfoUrl"], swarm.MetainfoUrl());
  const std::vector<json> metainfo = OfType(records, "metainfo");
  ASSERT_EQ(metainfo.size(), 1u) << result.out;
  EXPECT_EQ(metainfo[0]["infoHash"], swarm.InfoHashHex());
  EXPECT_EQ(metainfo[0]["files"].get<int>(), static_cast<int>(E2eLayout().size()));
  EXPECT_EQ(metainfo[0]["bytes"].get<int64_t>(), clientBytes);

  // The phases in the repair's order, each once.
  EXPECT_EQ(PhaseNames(records),
            (std::vector<std::string>{"start-up", "snapshot", "check", "backup", "download",
                                      "integration", "succeeded"}))
      << result.out;
  double lastSeconds = 0;
  for (const json& record : OfType(records, "phase")) {
    EXPECT_GE(record["seconds"].get<double>(), lastSeconds) << record;
    lastSeconds = record["seconds"];
  }

  // Progress: the client's size, figures that never exceed it, at most one record per
  // refresh interval (100 ms here; the margin is for rounding and a loaded machine).
  const std::vector<json> progress = OfType(records, "progress");
  ASSERT_FALSE(progress.empty()) << result.out;
  double previous = -1;
  for (const json& record : progress) {
    EXPECT_EQ(record["bytesTotal"].get<int64_t>(), clientBytes) << record;
    EXPECT_LE(record["bytesDone"].get<int64_t>(), clientBytes) << record;
    EXPECT_GE(record["peers"].get<int>(), 0) << record;
    // Before the library has the torrent, it knows no distribution: none is given.
    if (record["phase"] == "check" || record["phase"] == "backup")
      EXPECT_FALSE(record.contains("distributedCopies")) << record;
    if (previous >= 0) EXPECT_GE(record["seconds"].get<double>() - previous, 0.05) << record;
    previous = record["seconds"];
  }

  // The one question, with its kind, text and the answer the front end gave.
  const std::vector<json> messages = OfType(records, "message");
  ASSERT_EQ(messages.size(), 1u) << result.out;
  EXPECT_EQ(messages[0]["kind"], "confirm-exit");
  EXPECT_EQ(messages[0]["text"], "您确定退出修复吗？");
  EXPECT_EQ(messages[0]["answer"], "yes");

  // The summary ends the output; its counts come from the repair, not from the pages.
  const json& summary = records.back();
  ASSERT_EQ(summary["type"], "summary") << result.out;
  EXPECT_EQ(summary["result"], "succeeded");
  EXPECT_EQ(summary["exitCode"], 0);
  EXPECT_EQ(summary["files"]["checked"].get<int>(), static_cast<int>(E2eLayout().size()));
  // The five files changed in place and the missing one at least (a bad piece across a
  // file boundary also marks its neighbour); every damaged file repaired.
  EXPECT_GE(summary["files"]["damaged"].get<int>(), 6) << summary;
  EXPECT_GE(summary["files"]["backedUp"].get<int>(), 5) << summary;
  EXPECT_EQ(summary["files"]["repaired"], summary["files"]["damaged"]) << summary;
  EXPECT_EQ(summary["bytesDone"].get<int64_t>(), clientBytes) << summary;
  EXPECT_EQ(summary["bytesTotal"].get<int64_t>(), clientBytes) << summary;
  EXPECT_GT(summary["bytesDownloaded"].get<int64_t>(), 0);
  EXPECT_GT(summary["phaseSeconds"]["check"].get<double>(), 0);
  EXPECT_GE(summary["seconds"].get<double>(), lastSeconds);

  // The lines for a person went to standard error.
  EXPECT_NE(result.err.find("【4/5】"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("Summary: repair succeeded"), std::string::npos) << result.err;
}

TEST_F(RepairJsonE2e, ACancelDuringTheDownloadRecordsBothAnswersAndEndsCancelled) {
  SwarmOptions options;
  options.seeder = false;  // the slow seeder keeps the download going
  TestSwarm swarm(client, options);
  SlowSeeder seeder(client, swarm.MetainfoBytes(), 32 * 1024);
  DamageInstallation(install);
  const auto before = FolderFiles(install);
  WriteRepairConfig(install, swarm.MetainfoUrl());

  CliProcess cli(Args({"--on-cancel", "restore"}), LoopbackEngineEnv());
  // A progress record of the download comes from a pass after the hand-over: the phase's
  // own record comes just before it, when a cancel has nothing to restore yet.
  const bool downloading = WaitUntil(
      [&] {
        return cli.Stdout().find("\"type\":\"progress\",\"phase\":\"download\"") !=
               std::string::npos;
      },
      std::chrono::seconds(90), std::chrono::milliseconds(50));
  ASSERT_TRUE(downloading) << cli.Stdout() << cli.Stderr();
  cli.Signal(SIGINT);
  const CliResult result = cli.Wait(std::chrono::seconds(60));
  ASSERT_TRUE(result.exited) << result.out << result.err;
  EXPECT_EQ(result.exitCode, 255) << result.err;
  EXPECT_EQ(Differences(before, FolderFiles(install)), "");

  const std::vector<json> records = Records(result.out);
  const std::vector<json> messages = OfType(records, "message");
  ASSERT_EQ(messages.size(), 3u) << result.out;
  EXPECT_EQ(messages[0]["kind"], "confirm-exit");
  EXPECT_EQ(messages[0]["answer"], "yes");
  EXPECT_EQ(messages[1]["kind"], "ask-restore");
  EXPECT_EQ(messages[1]["text"], "下载还未完成，您希望恢复修复前的状态吗？");
  EXPECT_EQ(messages[1]["answer"], "yes");
  EXPECT_EQ(messages[2]["kind"], "restored");  // the player is told before the end
  EXPECT_EQ(messages[2]["text"], "已恢复修复前的状态，安装目录中的文件和修复前一样");
  const std::vector<std::string> phases = PhaseNames(records);
  ASSERT_FALSE(phases.empty());
  EXPECT_EQ(phases.back(), "cancelled") << result.out;
  const json& summary = records.back();
  ASSERT_EQ(summary["type"], "summary") << result.out;
  EXPECT_EQ(summary["result"], "cancelled");
  EXPECT_EQ(summary["exitCode"], 255);
  // Every byte was put back: no file is repaired, the bytes present are the check's.
  EXPECT_EQ(summary["restore"], "restored") << summary;
  EXPECT_EQ(summary["files"]["repaired"], 0) << summary;
  const std::vector<json> progress = OfType(records, "progress");
  ASSERT_FALSE(progress.empty());
  for (const json& record : progress)
    if (record["phase"] == "backup")
      EXPECT_EQ(summary["bytesDone"], record["bytesDone"]) << summary << record;
  EXPECT_LT(summary["bytesDone"].get<int64_t>(), clientBytes) << summary;
  EXPECT_FALSE(summary.contains("error")) << summary;
}

// A repair that fails says why in its records, in the fields --check-only gives the same
// failure; the summary carries it too.
TEST_F(RepairJsonE2e, AFailedRepairCarriesItsReasonAsTheCheckDoes) {
  TestSwarm swarm(client);
  std::string url = swarm.MetainfoUrl();
  url.replace(url.rfind("client.torrent"), 14, "missing.torrent");
  WriteRepairConfig(install, url);

  const CliResult check = RunCli({"--install-dir", install.string(), "--check-only", "--json"});
  ASSERT_EQ(check.exitCode, 255) << check.out << check.err;
  const json checkError = json::parse(check.out)["error"];
  ASSERT_EQ(checkError["kind"], "fetch") << check.out;
  EXPECT_EQ(checkError["httpStatus"], 404) << check.out;

  const CliResult result = RunCli(Args({}), LoopbackEngineEnv());
  ASSERT_TRUE(result.exited) << result.out << result.err;
  EXPECT_EQ(result.exitCode, 255) << result.err;
  const std::vector<json> records = Records(result.out);
  EXPECT_EQ(PhaseNames(records), (std::vector<std::string>{"start-up", "failed"})) << result.out;
  const std::vector<json> phases = OfType(records, "phase");
  ASSERT_EQ(phases.size(), 2u);
  EXPECT_EQ(phases[1]["error"], checkError) << result.out;
  const json& summary = records.back();
  ASSERT_EQ(summary["type"], "summary") << result.out;
  EXPECT_EQ(summary["result"], "failed");
  EXPECT_EQ(summary["error"], checkError) << summary;
  EXPECT_FALSE(summary.contains("infoHash")) << "no metainfo was loaded";
  EXPECT_EQ(OfType(records, "message").at(0)["kind"], "failure");
}

}  // namespace
}  // namespace mendwell::test
