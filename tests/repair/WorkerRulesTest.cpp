/*
 * Pins three small rules of the repair worker: which file counts as damaged, how much free space
 * is enough, and how a failed backup is worded.
 */
#include "repair/RepairWorker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "support/TempDir.h"

namespace mendwell {
namespace {

namespace fs = std::filesystem;
constexpr uint64_t kMiB = 1048576;

TEST(WorkerRulesTest, DamagedMeansBelowOneAndOpenable) {
  test::TempDir dir;
  test::WriteFile(dir.Path() / "a.pak", "a");
  const std::string file = dir.Join("a.pak");
  EXPECT_TRUE(IsDamaged(FileEntry{file, 1, 0, 0.5f}));
  EXPECT_TRUE(IsDamaged(FileEntry{file, 1, 0, 0.0f}));
  EXPECT_FALSE(IsDamaged(FileEntry{file, 1, 0, 1.0f}));
  // NaN compares false with every number, so an unknown fraction must not count as damage.
  EXPECT_FALSE(IsDamaged(FileEntry{file, 1, 0, std::numeric_limits<float>::quiet_NaN()}));
  // 0.0 alone would count as damaged; here the file cannot be opened.
  EXPECT_FALSE(IsDamaged(FileEntry{dir.Join("missing.pak"), 1, 0, 0.0f}));
}

// Equality is refused: 600 MiB is exactly 629145600 bytes, and one byte more passes.
TEST(WorkerRulesTest, TheFreeSpaceMustBeGreater) {
  struct Case {
    uint64_t freeSpace, neededSpace;
    bool enough;
  } cases[] = {
      {3 * kMiB + 3, 3 * kMiB + 3, false},
      {3 * kMiB + 4, 3 * kMiB + 3, true},
      {600 * kMiB, 629145600u, false},
      {600 * kMiB + 1, 629145600u, true},
      {0, 629145600u, false},
  };
  for (const Case& c : cases) EXPECT_EQ(HasBackupSpace(c.freeSpace, c.neededSpace), c.enough);
}

TEST(WorkerRulesTest, BackupFailureNamesTheBareFileName) {
  EXPECT_EQ(BackupFailedText("/game/data/a.pak"), "备份文件a.pak失败");
}

}  // namespace
}  // namespace mendwell
