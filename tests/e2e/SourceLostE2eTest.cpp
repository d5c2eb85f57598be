// The only seeder goes away in the middle of the download: the repair says it waits for a
// source and gives no time left; when a seeder comes back it goes on by itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "support/CliProcess.h"
#include "E2eClient.h"
#include "support/TempDir.h"
#include "support/TestSwarm.h"
#include "support/Wait.h"

namespace fs = std::filesystem;

namespace mendwell::test {
namespace {

using namespace std::chrono_literals;

TEST(SourceLostE2e, WaitsForASourceAndGoesOnWhenOneComesBack) {
  TempDir temp;
  const fs::path client = temp.Path() / "client";
  const fs::path install = temp.Path() / "install";
  WriteClientFolder(client, E2eLayout());
  CopyFolder(client, install);
  SwarmOptions options;
  options.seeder = false;  // the seeders below come and go
  TestSwarm swarm(client, options);
  WriteRepairConfig(install, swarm.MetainfoUrl());
  DamageInstallation(install);

  auto seeder = std::make_unique<SlowSeeder>(client, swarm.MetainfoBytes(), 64 * 1024);
  // An address of its own, apart from the seeders of the test (on 127.0.0.1), as a player's
  // machine has.
  CliProcess cli({"--install-dir", install.string(), "-v"}, LoopbackEngineEnv("127.0.0.2"));
  // The log page names the source once it is connected, by its address.
  ASSERT_TRUE(WaitUntil(
      [&] {
        const std::string out = cli.Stdout();
        return out.find("下载：") != std::string::npos &&
               out.find("已连接下载源127.0.0.1:") != std::string::npos;
      },
      90s, 50ms))
      << cli.Stdout() << cli.Stderr();

  seeder.reset();  // the only source goes away
  ASSERT_TRUE(WaitUntil(
      [&] {
        const std::string out = cli.Stdout();
        return out.find("没有可用的下载源，正在等待下载源连接") != std::string::npos &&
               out.find("[等待下载源...]") != std::string::npos;
      },
      60s, 100ms))
      << cli.Stdout();
  const std::string waiting = cli.Stdout();
  EXPECT_NE(waiting.find("剩余时间：-"), std::string::npos) << waiting;
  // And when it went.
  const size_t connected = waiting.find("已连接下载源127.0.0.1:");
  const size_t lost = waiting.find("已断开", connected);
  EXPECT_NE(lost, std::string::npos) << waiting;
  EXPECT_NE(waiting.rfind("下载源127.0.0.1:", lost), std::string::npos) << waiting;

  // One comes back, slow enough to be seen by the passes (a source that came and went
  // between two passes would be named by the files it repaired alone).
  seeder = std::make_unique<SlowSeeder>(client, swarm.MetainfoBytes(), 512 * 1024);
  const CliResult result = cli.Wait(120s);
  ASSERT_TRUE(result.exited) << result.out << result.err;
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_EQ(Differences(FolderFiles(client), FolderFiles(install)), "");
  // The one that came back is named too, and every damaged file once by its path.
  EXPECT_NE(result.out.find("已连接下载源127.0.0.1:", connected + 1), std::string::npos)
      << result.out;
  for (const std::string path :
       {"data/sound/music.pak", "data/maps/world.pak", "patch/patch001.pak"}) {
    const size_t said = result.out.find("文件" + path + "已修复");
    EXPECT_NE(said, std::string::npos) << path << result.out;
    EXPECT_EQ(result.out.find("文件" + path + "已修复", said + 1), std::string::npos) << path;
  }
}

}  // namespace
}  // namespace mendwell::test
