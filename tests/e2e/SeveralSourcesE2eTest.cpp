// A client published with mendwell-publish as a maker would: a metainfo with several web seeds of
// which the first is down, and a hybrid (v1 + v2) metainfo with pad files. No tracker and no
// BitTorrent seeder: the repair has only the web seeds.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "support/CliProcess.h"
#include "E2eClient.h"
#include "publish/TorrentFiles.h"
#include "support/FreePort.h"
#include "support/HttpTestServer.h"
#include "support/SilentServer.h"
#include "support/TempDir.h"
#include "support/Wait.h"

namespace fs = std::filesystem;

namespace mendwell::test {
namespace {

using namespace std::chrono_literals;

// The metainfo of the client folder, made by mendwell-publish with these extra arguments.
void CreateMetainfo(const fs::path& client, const fs::path& metainfo,
                    const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"create",          client.string(), "-o",
                                   metainfo.string(), "--piece-size",  "16384"};
  args.insert(args.end(), extra.begin(), extra.end());
  const CliResult created = CliProcess(args, {}, kMendwellPublish).Wait(60s);
  ASSERT_EQ(created.exitCode, 0) << created.out << created.err;
}

class SeveralSourcesE2e : public testing::Test {
 protected:
  void SetUp() override {
    WriteClientFolder(client, E2eLayout());
    CopyFolder(client, install);
    DamageInstallation(install);
    ASSERT_NE(Differences(FolderFiles(client), FolderFiles(install)), "");
  }

  TempDir work;
  fs::path client = work.Path() / "client";
  fs::path install = work.Path() / "install";
  fs::path metainfo = work.Path() / "client.torrent";
};

TEST_F(SeveralSourcesE2e, ARepairEndsByteIdenticalFromTheLiveMirrorWhenTheFirstIsDown) {
  enum class Dead { kNobodyListens, kNeverAnswers };
  for (const Dead dead : {Dead::kNobodyListens, Dead::kNeverAnswers}) {
    SCOPED_TRACE(dead == Dead::kNobodyListens ? "nobody listens" : "never answers");
    TempDir scratch;
    const fs::path copy = scratch.Path() / "install";
    CopyFolder(install, copy);
    SilentServer silent;
    const std::string deadUrl = dead == Dead::kNobodyListens
                                    ? "http://127.0.0.1:" + std::to_string(FreePort()) + "/files/"
                                    : silent.Url("/files/");
    HttpTestServer live;
    CreateMetainfo(client, metainfo, {"--web-seed", deadUrl, "--web-seed", live.Url("/live/")});
    const auto torrent = publish::LoadMetainfo(metainfo.string());
    ASSERT_EQ(torrent->web_seeds().size(), 2u);
    ASSERT_EQ(torrent->web_seeds().front().url, deadUrl);
    // A web seed is asked for <url><torrent name>/<path>.
    live.ServeFolder("/live/" + torrent->name() + "/", client);
    live.ServeFile("/client.torrent", metainfo);
    live.Start();
    WriteRepairConfig(copy, live.Url("/client.torrent"));

    const CliResult result = RunCli({"--install-dir", copy.string()}, LoopbackEngineEnv(), 120s);

    ASSERT_TRUE(result.exited) << result.out << result.err;
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(Differences(FolderFiles(client), FolderFiles(copy)), "");
    int fileRequests = 0;
    for (const auto& request : live.Requests()) fileRequests += request.path != "/client.torrent";
    EXPECT_GT(fileRequests, 0);
    if (dead == Dead::kNeverAnswers) {
      EXPECT_GT(silent.Connections(), 0);
    }
  }
}

TEST_F(SeveralSourcesE2e, AHybridMetainfoRepairsEveryFileAndWritesNoPadFile) {
  const int httpPort = FreePort();
  const std::string webSeed = "http://127.0.0.1:" + std::to_string(httpPort) + "/files/";
  CreateMetainfo(client, metainfo, {"--hybrid", "--web-seed", webSeed});
  const auto torrent = publish::LoadMetainfo(metainfo.string());
  ASSERT_TRUE(torrent->info_hashes().has_v2());
  int pads = 0;
  for (const lt::file_index_t i : torrent->orig_files().file_range())
    pads += torrent->orig_files().pad_file_at(i) ? 1 : 0;
  ASSERT_GT(pads, 0);  // else the test would prove nothing

  // The publisher's own server is the web seed; it serves no pad file.
  const fs::path readyFile = work.Path() / "ready";
  CliProcess serve({"serve", client.string(), "--torrent", metainfo.string(), "--http-port",
                    std::to_string(httpPort), "--no-seed", "--ready-file", readyFile.string()},
                   {}, kMendwellPublish);
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(readyFile); }, 60s, 20ms)) << serve.Stderr();
  WriteRepairConfig(install, "http://127.0.0.1:" + std::to_string(httpPort) + "/stand_zq5.torrent");

  const CliResult result = RunCli({"--install-dir", install.string()}, LoopbackEngineEnv(), 120s);

  ASSERT_TRUE(result.exited) << result.out << result.err;
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_EQ(Differences(FolderFiles(client), FolderFiles(install)), "");
  EXPECT_FALSE(fs::exists(install / ".pad"));
  for (const auto& file : FilesBelow(install)) EXPECT_EQ(file.find(".pad"), std::string::npos);
  serve.Signal(SIGTERM);
  const CliResult served = serve.Wait(60s);
  EXPECT_EQ(served.exitCode, 0) << served.err;
  // The missing bytes came from it: no other source was there.
  EXPECT_EQ(served.out.find("served: 0 bytes"), std::string::npos) << served.out;
}

}  // namespace
}  // namespace mendwell::test
