// mendwell-cli's rate caps: --max-download-rate and --max-upload-rate take the
// configuration's forms, override its keys, and refuse anything else with exit code 2
// before anything starts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>

#include "support/CliProcess.h"
#include "E2eClient.h"
#include "support/ClientFolder.h"
#include "support/InstallSnapshot.h"
#include "support/TempDir.h"
#include "support/TestSwarm.h"

namespace fs = std::filesystem;

namespace mendwell::test {
namespace {

TEST(RateCapE2e, ABadRateEndsWithTwoAndChangesNothing) {
  TempDir install;
  WriteFile(install.Path() / "qn_mw_cfg.xml",
            "<root><torrentURL>http://127.0.0.1:9/client.torrent</torrentURL></root>");
  const auto before = StatSnapshot(install.Path());
  for (const std::string flag : {"--max-download-rate", "--max-upload-rate"}) {
    for (const std::string value : {"1.5M", "fast", "-1", "2048M", "5G", "512 K", "512KB", ""}) {
      SCOPED_TRACE(flag + " " + value);
      const CliResult result =
          RunCli({"--install-dir", install.Str(), flag, value}, {}, std::chrono::seconds(30));
      ASSERT_TRUE(result.exited);
      EXPECT_EQ(result.exitCode, 2) << result.out << result.err;
      EXPECT_NE(result.err.find(flag), std::string::npos) << result.err;
      EXPECT_EQ(result.out.find("repairing"), std::string::npos) << result.out;
    }
  }
  // A cap means nothing to a check or a rollback.
  for (const std::string other : {"--check-only", "--rollback"}) {
    const CliResult result =
        RunCli({"--install-dir", install.Str(), other, "--max-upload-rate", "1M"}, {},
               std::chrono::seconds(30));
    EXPECT_EQ(result.exitCode, 2) << other << result.err;
  }
  EXPECT_EQ(StatSnapshot(install.Path()), before);

  const CliResult help = RunCli({"--help"}, {}, std::chrono::seconds(30));
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("--max-download-rate"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("--max-upload-rate"), std::string::npos) << help.out;
}

// The flag overrides the configuration's cap: 1 MiB to download under a cap of 256 KiB/s
// takes seconds, where the configuration's 8 MiB/s (and loopback without a cap) would
// take a fraction of one.
TEST(RateCapE2e, TheFlagOverridesTheConfigurationsCap) {
  TempDir clientDir, installDir;
  const fs::path client = clientDir.Path() / "client";
  const fs::path install = installDir.Path() / "install";
  const std::vector<ClientFile> layout = {{"game.exe", 200000}, {"data/big.pak", 1 << 20}};
  WriteClientFolder(client, layout);
  WriteClientFolder(install, {layout[0]});
  TestSwarm swarm(client);
  WriteRepairConfig(install, swarm.MetainfoUrl());
  std::string config = ReadFile(install / "qn_mw_cfg.xml");
  config.insert(
      config.find("</root>"),
      "  <downloadRateLimit>8M</downloadRateLimit>\n  <uploadRateLimit>64</uploadRateLimit>\n");
  WriteFile(install / "qn_mw_cfg.xml", config);

  const CliResult result =
      RunCli({"--install-dir", install.string(), "--json", "--max-download-rate", "256K"},
             LoopbackEngineEnv(), std::chrono::seconds(120));
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_NE(result.err.find("Rate caps: download 256 KiB/s, upload 64 KiB/s"), std::string::npos)
      << result.err;
  EXPECT_EQ(Differences(FolderFiles(client), FolderFiles(install)), "");
  std::istringstream lines(result.out);
  nlohmann::json summary;
  for (std::string line; std::getline(lines, line);) summary = nlohmann::json::parse(line);
  ASSERT_EQ(summary["type"], "summary") << result.out;
  // 4 s at the cap; the first second may come faster while the limiter fills.
  EXPECT_GE(summary["phaseSeconds"]["download"].get<double>(), 2.5) << summary;
}

}  // namespace
}  // namespace mendwell::test
