// The transfer's figures in --json are true during real repairs: from an upload-limited
// `mendwell-publish serve` (the only source), the rate is what arrives and no more than the
// publisher sends, the time left never reads 0 while bytes are missing, and with that one
// seed connected 分发数量 is 1; from a web seed under the repair's download cap (whose
// limiter hands out quota in bursts seconds apart), the repair never says it waits for a
// source. The rules themselves are TransferModelTest's, pass by pass.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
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
using namespace std::chrono_literals;

constexpr int kPieceSize = 16384;

std::vector<json> DownloadProgress(const std::string& out) {
  std::vector<json> records;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const json record = json::parse(line, nullptr, false);
    if (record.is_object() && record.value("type", "") == "progress" &&
        record.value("phase", "") == "download")
      records.push_back(record);
  }
  return records;
}

// A client of two files and its installation without the second one.
struct Client {
  TempDir temp;
  fs::path correct = temp.Path() / "correct";
  fs::path install = temp.Path() / "install";
  explicit Client(int missingBytes) {
    WriteClientFolder(correct, {{"game.exe", 200000}, {"data/big.pak", missingBytes}});
    CopyFolder(correct, install);
    fs::remove(install / "data/big.pak");
  }
};

TEST(TransferFiguresE2e, FromAnUploadLimitedPublisherEveryRecordTellsWhatIsTrue) {
  constexpr int kLimit = 256 * 1024;  // the publisher's, bytes per second
  Client client(3 << 20);             // about 12 s at the limit
  SwarmOptions options;
  options.pieceSize = kPieceSize;
  options.seeder = false;  // the publisher is the only source
  TestSwarm swarm(client.correct, options);
  swarm.WriteMetainfo(client.temp.Path() / "client.torrent");
  const fs::path ready = client.temp.Path() / "ready.txt";
  CliProcess publisher(
      {"serve", client.correct.string(), "--torrent",
       (client.temp.Path() / "client.torrent").string(), "--http-port", "0", "--seed-port", "0",
       "--seed-mode", "--upload-limit", std::to_string(kLimit), "--ready-file", ready.string()},
      CliProcess::Env{}, kMendwellPublish);
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(ready); }, 120s, 20ms)) << publisher.Stderr();
  WriteRepairConfig(client.install, swarm.MetainfoUrl());

  const CliResult result = RunCli({"--install-dir", client.install.string(), "--json"},
                                  LoopbackEngineEnv("127.0.0.2"), 300s);
  ASSERT_TRUE(result.exited) << result.out << result.err;
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::vector<json> records = DownloadProgress(result.out);
  ASSERT_FALSE(records.empty()) << result.out;

  std::optional<double> firstByte;  // the first record with bytes arrived
  bool rateChecked = false, copiesSeen = false;
  for (const json& r : records) {
    SCOPED_TRACE(r.dump());
    const double at = r["seconds"];
    const int64_t downloaded = r["bytesDownloaded"];
    if (!firstByte && downloaded > 0) firstByte = at;
    if (r.contains("minutesLeft") && r["bytesDone"] < r["bytesTotal"])
      EXPECT_GT(r["minutesLeft"].get<double>(), 0) << "bytes are missing";
    if (r["peers"] == 1 && r["seeds"] == 1) {  // the one seed, this client's pieces aside
      ASSERT_TRUE(r.contains("distributedCopies"));
      EXPECT_EQ(r["distributedCopies"].get<double>(), 1.0);
      copiesSeen = true;
    }
    if (r["peers"] == 0 && r.contains("distributedCopies"))
      EXPECT_EQ(r["distributedCopies"].get<double>(), 0.0);
    EXPECT_FALSE(r["waitingForSource"].get<bool>());  // the source never went
    if (rateChecked || !firstByte || at - *firstByte < 3.0) continue;
    // 3 s after the first byte: the rate is what arrived over the last seconds, and it
    // never shows more than the publisher's limit lets through.
    rateChecked = true;
    const json* earlier = nullptr;
    for (const json& e : records)
      if (e["seconds"].get<double>() <= at - 2.0) earlier = &e;
    ASSERT_NE(earlier, nullptr);
    const double arrived =
        static_cast<double>(downloaded - (*earlier)["bytesDownloaded"].get<int64_t>()) /
        (at - (*earlier)["seconds"].get<double>());
    const double shown = r["downloadRate"];
    std::printf("3 s after the first byte: shown %.0f B/s, arrived %.0f B/s, limit %d B/s\n", shown,
                arrived, kLimit);
    EXPECT_NEAR(shown, arrived, arrived / 5);
    EXPECT_LE(shown, kLimit * 1.2);
  }
  EXPECT_TRUE(rateChecked) << result.out;
  EXPECT_TRUE(copiesSeen) << result.out;
  publisher.Signal(SIGTERM);
  publisher.Wait(30s);
}

// The repair's own cap over a web seed: the library asks for a large range at once and its
// limiter fills the request over many ticks, so bytes come seconds apart. The web seed is
// there all along: no record and no log line says the repair waits for a source.
TEST(TransferFiguresE2e, UnderADownloadCapsBurstsNoWaitForASource) {
  Client client(2 << 20);
  SwarmOptions options;
  options.pieceSize = kPieceSize;
  options.seeder = false;
  options.tracker = false;
  options.webSeed = true;  // the only source
  TestSwarm swarm(client.correct, options);
  WriteRepairConfig(client.install, swarm.MetainfoUrl());

  const CliResult result =
      RunCli({"--install-dir", client.install.string(), "--json", "--max-download-rate", "256K"},
             LoopbackEngineEnv(), 300s);
  ASSERT_TRUE(result.exited) << result.out << result.err;
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::vector<json> records = DownloadProgress(result.out);
  ASSERT_FALSE(records.empty()) << result.out;
  for (const json& r : records) EXPECT_FALSE(r["waitingForSource"].get<bool>()) << r.dump();
  const std::string log = ReadFile(client.install / "zq5repair.log");
  EXPECT_EQ(log.find("没有可用的下载源"), std::string::npos) << log;
  EXPECT_EQ(Differences(FolderFiles(client.correct), FolderFiles(client.install)), "");
}

}  // namespace
}  // namespace mendwell::test
