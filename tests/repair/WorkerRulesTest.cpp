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
  EXPECT_FALSE(IsDamaged(FileEntry{file, 1, 0, std::numeric_limits<float>::quiet_NaN()}));
  EXPECT_FALSE(IsDamaged(FileEntry{dir.Join("missing.pak"), 1, 0, 0.0f}));
}

TEST(WorkerRulesTest, NeededSpaceAndTheStrictCheck) {
  test::TempDir dir;
  FileList none;
  none[0] = FileEntry{dir.Join("missing.pak"), 100, 0, 0.0f};  // cannot be opened: not counted
  EXPECT_EQ(NeededBackupSpace(none), 629145600u);
  EXPECT_EQ(NeededBackupSpace({}), 629145600u);

  // Damaged files of 300 MiB in all (sparse), one complete file that does not count.
  test::WriteFile(dir.Path() / "a.pak", "");
  test::WriteFile(dir.Path() / "b.pak", "");
  test::WriteFile(dir.Path() / "c.pak", "");
  fs::resize_file(dir.Path() / "a.pak", 100 * kMiB);
  fs::resize_file(dir.Path() / "b.pak", 200 * kMiB);
  fs::resize_file(dir.Path() / "c.pak", 900 * kMiB);
  FileList damaged;
  damaged[0] = FileEntry{dir.Join("c.pak"), 0, 0, 1.0f};
  damaged[1] = FileEntry{dir.Join("a.pak"), 0, 0, 0.5f};
  damaged[2] = FileEntry{dir.Join("b.pak"), 0, 0, 0.0f};
  const uint64_t needed = NeededBackupSpace(damaged);
  EXPECT_EQ(needed, 3 * (300 * kMiB + 1));

  struct Case {
    uint64_t freeSpace, neededSpace;
    bool enough;
  } cases[] = {
      {needed, needed, false},         {needed + 1, needed, true},
      {600 * kMiB, 629145600u, false}, {600 * kMiB + 1, 629145600u, true},
      {0, 629145600u, false},
  };
  for (const Case& c : cases) EXPECT_EQ(HasBackupSpace(c.freeSpace, c.neededSpace), c.enough);
}

TEST(WorkerRulesTest, BackupFailureNamesTheBareFileName) {
  EXPECT_EQ(BackupFailedText("/game/data/a.pak"), "备份文件a.pak失败");
}

}  // namespace
}  // namespace mendwell
