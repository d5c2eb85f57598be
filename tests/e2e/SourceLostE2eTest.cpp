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
  // An address of its own: the library keeps one peer per address, and the seeders of the
  // test (on 127.0.0.1) must not share one with the repair.
  CliProcess cli({"--install-dir", install.string(), "-v"}, LoopbackEngineEnv("127.0.0.2"));
  ASSERT_TRUE(WaitUntil([&] { return cli.Stdout().find("下载：") != std::string::npos; }, 90s,
                        50ms))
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

  seeder = std::make_unique<SlowSeeder>(client, swarm.MetainfoBytes(), 0);  // one comes back
  const CliResult result = cli.Wait(120s);
  ASSERT_TRUE(result.exited) << result.out << result.err;
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_EQ(Differences(FolderFiles(client), FolderFiles(install)), "");
}

}  // namespace
}  // namespace mendwell::test
