#include "repair/BackupStore.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "fs/FileHelpers.h"
#include "support/RecordingFrontend.h"
#include "support/TempDir.h"

namespace mendwell {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

void MakeReadOnly(const fs::path& file) {
  fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

TEST(ClearReadOnlyFlagsTest, NoReadOnlyFileChangesNothing) {
  test::TempDir dir;
  WriteFile(dir.Path() / "a", "a");
  WriteFile(dir.Path() / "b", "b");
  const auto before = fs::status(dir.Path() / "a").permissions();
  EXPECT_TRUE(ClearReadOnlyFlags({dir.Join("a"), dir.Join("b")}));
  EXPECT_EQ(fs::status(dir.Path() / "a").permissions(), before);
  EXPECT_TRUE(ClearReadOnlyFlags({}));
}

TEST(ClearReadOnlyFlagsTest, ThreeReadOnlyFilesBecomeWritable) {
  test::TempDir dir;
  std::vector<std::string> files;
  for (const char* name : {"a", "sub/b", "c"}) {
    WriteFile(dir.Path() / name, name);
    MakeReadOnly(dir.Path() / name);
    files.push_back(dir.Join(name));
  }
  EXPECT_TRUE(ClearReadOnlyFlags(files));
  for (const std::string& file : files) EXPECT_FALSE(IsReadOnlyFile(file)) << file;
}

TEST(ClearReadOnlyFlagsTest, StopsAtTheFirstFileThatStaysReadOnly) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the files to another user";
  test::TempDir dir;
  test::OpenFolderToAll(dir.Path());
  std::vector<std::string> files;
  for (const char* name : {"first", "second", "third"}) {
    WriteFile(dir.Path() / name, name);
    MakeReadOnly(dir.Path() / name);
    files.push_back(dir.Join(name));
  }
  // Only the owner may change a file's mode: "second" stays root's.
  ASSERT_EQ(::chown(files[0].c_str(), test::kNobody, test::kNobody), 0);
  ASSERT_EQ(::chown(files[2].c_str(), test::kNobody, test::kNobody), 0);
  const int answer = test::RunInChild([&] { return ClearReadOnlyFlags(files) ? 1 : 0; }, true);
  EXPECT_EQ(answer, 0);
  EXPECT_FALSE(IsReadOnlyFile(files[0]));
  EXPECT_TRUE(IsReadOnlyFile(files[1]));
  EXPECT_TRUE(IsReadOnlyFile(files[2]));  // not examined after the failure
}

class BackupStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install = dir.Path() / "game";
    fs::create_directories(install);
    state.engine.SetInstallDir(install.string());
  }
  std::string Installed(const std::string& relative) const { return (install / relative).string(); }
  fs::path Backup(const std::string& relative) const { return install / "zq5backup" / relative; }

  test::TempDir dir;
  fs::path install;
  test::RecordingFrontend frontend;
  RepairState state{frontend};
};

TEST_F(BackupStoreTest, SnapshotListsEveryFileAndClearsReadOnly) {
  WriteFile(install / "a.pak", "a");
  WriteFile(install / "data" / "b.pak", "b");
  MakeReadOnly(install / "data" / "b.pak");
  EXPECT_TRUE(SnapshotLocalFiles(state));
  std::vector<std::string> listed = state.localFileList;
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{Installed("a.pak"), Installed("data/b.pak")}));
  EXPECT_FALSE(IsReadOnlyFile(Installed("data/b.pak")));
}

TEST_F(BackupStoreTest, PrepareCreatesOrReusesTheFolder) {
  EXPECT_TRUE(PrepareBackupFolder(state));
  EXPECT_EQ(state.backupFolderPath, Installed("zq5backup") + "/");
  EXPECT_TRUE(fs::is_directory(install / "zq5backup"));
  WriteFile(Backup("old.dat"), "left over");
  EXPECT_TRUE(PrepareBackupFolder(state));
  EXPECT_EQ(ReadFile(Backup("old.dat")), "left over");
}

TEST_F(BackupStoreTest, PrepareRefusesANameThatIsNoRealFolder) {
  WriteFile(install / "zq5backup", "a file");
  EXPECT_FALSE(PrepareBackupFolder(state));
  fs::remove(install / "zq5backup");
  fs::create_directory(dir.Path() / "elsewhere");
  fs::create_directory_symlink(dir.Path() / "elsewhere", install / "zq5backup");
  EXPECT_FALSE(PrepareBackupFolder(state));
}

TEST_F(BackupStoreTest, BackupMirrorsTheRelativePath) {
  WriteFile(install / "data" / "a.pak", "damaged a");
  ASSERT_TRUE(PrepareBackupFolder(state));
  EXPECT_TRUE(BackupFile(state, Installed("data/a.pak")));
  EXPECT_EQ(ReadFile(Backup("data/a.pak")), "damaged a");
  EXPECT_EQ(state.backupMap,
            (std::map<std::string, std::string>{{"data/a.pak", Installed("data/a.pak")}}));
}

TEST_F(BackupStoreTest, TwoDamagedFilesWithOneNameAreBothRestored) {
  WriteFile(install / "data" / "a.pak", "old data/a");
  WriteFile(install / "maps" / "a.pak", "old maps/a");
  ASSERT_TRUE(PrepareBackupFolder(state));
  ASSERT_TRUE(BackupFile(state, Installed("data/a.pak")));
  ASSERT_TRUE(BackupFile(state, Installed("maps/a.pak")));
  WriteFile(install / "data" / "a.pak", "new");
  WriteFile(install / "maps" / "a.pak", "new");
  EXPECT_TRUE(RestoreFromBackup(state));
  EXPECT_EQ(ReadFile(install / "data" / "a.pak"), "old data/a");
  EXPECT_EQ(ReadFile(install / "maps" / "a.pak"), "old maps/a");
  // The backups stay until the folder is cleared.
  EXPECT_TRUE(fs::exists(Backup("data/a.pak")));
  EXPECT_TRUE(fs::exists(Backup("maps/a.pak")));
}

TEST_F(BackupStoreTest, BackupRefusesAFileOutsideTheInstallation) {
  WriteFile(dir.Path() / "outside.pak", "x");
  ASSERT_TRUE(PrepareBackupFolder(state));
  EXPECT_FALSE(BackupFile(state, (dir.Path() / "outside.pak").string()));
  EXPECT_FALSE(BackupFile(state, Installed("../outside.pak")));
  EXPECT_TRUE(state.backupMap.empty());
}

TEST_F(BackupStoreTest, FailedCopyKeepsItsMapEntry) {
  ASSERT_TRUE(PrepareBackupFolder(state));
  EXPECT_FALSE(BackupFile(state, Installed("missing.pak")));
  EXPECT_EQ(state.backupMap.count("missing.pak"), 1u);
}

TEST_F(BackupStoreTest, RestoreWithAnEmptyMapCopiesNothing) {
  EXPECT_TRUE(RestoreFromBackup(state));
}

TEST_F(BackupStoreTest, RestoreStopsAtTheFirstFailedCopy) {
  for (const char* name : {"a.pak", "b.pak", "c.pak"}) {
    WriteFile(install / name, std::string("old ") + name);
  }
  ASSERT_TRUE(PrepareBackupFolder(state));
  for (const char* name : {"c.pak", "a.pak", "b.pak"})
    ASSERT_TRUE(BackupFile(state, Installed(name)));
  for (const char* name : {"a.pak", "c.pak"}) WriteFile(install / name, "new");
  // b.pak cannot be written back: a folder now stands in its place.
  fs::remove(install / "b.pak");
  fs::create_directory(install / "b.pak");
  EXPECT_FALSE(RestoreFromBackup(state));
  EXPECT_EQ(ReadFile(install / "a.pak"), "old a.pak");  // before b.pak in key order
  EXPECT_EQ(ReadFile(install / "c.pak"), "new");        // after it: not restored
  for (const char* name : {"a.pak", "b.pak", "c.pak"}) EXPECT_TRUE(fs::exists(Backup(name)));
}

TEST_F(BackupStoreTest, ClearRefusesEveryOtherPath) {
  WriteFile(Backup("a.pak"), "a");
  WriteFile(Backup("ZQ5BACKUP/b.pak"), "b");
  WriteFile(install / "data" / "c.pak", "c");
  const std::string zq = Installed("zq5backup");
  for (const std::string& folder :
       {std::string(), zq, Installed("ZQ5BACKUP") + "/", Installed("data") + "/", Installed("data"),
        std::string("/zq5backup/"), zq + "x/", Installed("zq5backupx") + "/"}) {
    EXPECT_TRUE(ClearBackupFolder(state, folder)) << folder;
    EXPECT_TRUE(fs::exists(Backup("a.pak"))) << folder;
    EXPECT_TRUE(fs::exists(Backup("ZQ5BACKUP/b.pak"))) << folder;
    EXPECT_TRUE(fs::exists(install / "data" / "c.pak")) << folder;
  }
}

TEST_F(BackupStoreTest, ClearDeletesFilesAtEveryDepthAndKeepsFolders) {
  WriteFile(Backup("a.pak"), "a");
  WriteFile(Backup("old/x.dat"), "x");
  WriteFile(Backup(".hidden/h.dat"), "h");
  WriteFile(Backup("zq5patchdata.tmp"), "t");
  WriteFile(install / "keep.pak", "k");
  EXPECT_TRUE(ClearBackupFolder(state, Installed("zq5backup") + "/"));
  EXPECT_FALSE(fs::exists(Backup("a.pak")));
  EXPECT_FALSE(fs::exists(Backup("old/x.dat")));
  EXPECT_FALSE(fs::exists(Backup(".hidden/h.dat")));
  EXPECT_FALSE(fs::exists(Backup("zq5patchdata.tmp")));
  EXPECT_TRUE(fs::is_directory(Backup("old")));
  EXPECT_TRUE(fs::is_directory(install / "zq5backup"));
  EXPECT_EQ(ReadFile(install / "keep.pak"), "k");
}

TEST_F(BackupStoreTest, ClearNeverFollowsLinksOutOfTheFolder) {
  WriteFile(dir.Path() / "outside" / "precious.dat", "precious");
  WriteFile(dir.Path() / "single.dat", "single");
  fs::create_directories(install / "zq5backup");
  fs::create_directory_symlink(dir.Path() / "outside", Backup("linked-folder"));
  fs::create_symlink(dir.Path() / "single.dat", Backup("linked-file"));
  EXPECT_TRUE(ClearBackupFolder(state, Installed("zq5backup") + "/"));
  EXPECT_EQ(ReadFile(dir.Path() / "outside" / "precious.dat"), "precious");
  EXPECT_EQ(ReadFile(dir.Path() / "single.dat"), "single");
  EXPECT_FALSE(fs::exists(fs::symlink_status(Backup("linked-file"))));
}

TEST_F(BackupStoreTest, ClearRefusesABackupFolderThatIsALink) {
  WriteFile(dir.Path() / "outside" / "precious.dat", "precious");
  fs::create_directory_symlink(dir.Path() / "outside", install / "zq5backup");
  EXPECT_TRUE(ClearBackupFolder(state, Installed("zq5backup") + "/"));
  EXPECT_EQ(ReadFile(dir.Path() / "outside" / "precious.dat"), "precious");
}

TEST_F(BackupStoreTest, SettledBackupsAreLeftAlone) {
  WriteFile(install / "a.pak", "old");
  ASSERT_TRUE(PrepareBackupFolder(state));
  ASSERT_TRUE(BackupFile(state, Installed("a.pak")));
  WriteFile(install / "a.pak", "new");
  EXPECT_TRUE(SettleBackups(state, BackupFate::Keep));
  EXPECT_TRUE(state.ending.load());
  // Neither a restore nor a clean-up by a second end, nor a further backup.
  EXPECT_TRUE(SettleBackups(state, BackupFate::Restore));
  EXPECT_TRUE(SettleBackups(state, BackupFate::Clear));
  EXPECT_EQ(ReadFile(install / "a.pak"), "new");
  EXPECT_EQ(ReadFile(Backup("a.pak")), "old");
  WriteFile(install / "b.pak", "b");
  EXPECT_FALSE(BackupFile(state, Installed("b.pak")));
  EXPECT_FALSE(fs::exists(Backup("b.pak")));
}

TEST_F(BackupStoreTest, SettleRestoresThenClears) {
  WriteFile(install / "d" / "a.pak", "old");
  ASSERT_TRUE(PrepareBackupFolder(state));
  ASSERT_TRUE(BackupFile(state, Installed("d/a.pak")));
  WriteFile(install / "d" / "a.pak", "new");
  EXPECT_TRUE(SettleBackups(state, BackupFate::Restore));
  EXPECT_EQ(ReadFile(install / "d" / "a.pak"), "old");
  EXPECT_FALSE(fs::exists(Backup("d/a.pak")));
}

}  // namespace
}  // namespace mendwell
