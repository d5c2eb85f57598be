// The one process-wide configuration. Every use of GetRepairConfig happens in a forked
// child, so each check starts from a process that has not made it yet.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/RepairConfig.h"
#include "fs/FileHelpers.h"
#include "support/TempDir.h"

namespace mendwell {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFile;

TEST(ExecutableDir, IsTheFolderOfTheRunningBinary) {
  const fs::path expected = fs::canonical(fs::path(MENDWELL_BINARY_DIR) / "tests");
  EXPECT_EQ(fs::path(ExecutableDir()), expected);
  EXPECT_EQ(ExecutableName(), "test_config");
}

TEST(GetRepairConfig, LoadsFromTheOverrideOnceAndIgnoresLaterOverrides) {
  TempDir dir;
  TempDir other;
  WriteFile(dir.Join("qn_mw_cfg.xml"), "<root><infoRefreshInt>450</infoRefreshInt></root>");
  WriteFile(other.Join("qn_mw_cfg.xml"), "<root><infoRefreshInt>999</infoRefreshInt></root>");
  EXPECT_EXIT(
      {
        SetInstallDirOverride(other.Str());
        SetInstallDirOverride(dir.Str());  // the last override before first use counts
        RepairConfig& first = GetRepairConfig();
        SetInstallDirOverride(other.Str());  // too late: no effect
        RepairConfig& second = GetRepairConfig();
        first.paused = true;
        const bool ok = &first == &second && first.exeDir == dir.Str() &&
                        first.infoRefreshInt == 450 && second.paused;
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(GetRepairConfig, WithoutOverrideUsesTheExecutableFolder) {
  EXPECT_EXIT(
      {
        const RepairConfig& c = GetRepairConfig();
        const bool ok = !c.exeDir.empty() && c.exeDir == ExecutableDir() &&
                        c.configPath == ExecutableDir() + kSeparator + "qn_mw_cfg.xml";
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace mendwell
