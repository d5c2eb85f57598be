/*
 * Runs the backup steps of a repair on real files in a temporary folder and judges them by what is
 * on disk afterwards. The main path goes from a snapshot and a check verdict to a journal plan,
 * then Seal, HandOver, the repair itself, BeginEnding and Settle. That order matters: the stage
 * reached decides which settlements are accepted, and a settlement asked for before BeginEnding
 * does nothing. The fixtures keep the installation one level below the temporary folder, so that
 * tests can also watch files outside it. Further tests cover lifting read-only flags and emptying
 * the backup folder.
 */
#include "repair/backups/BackupStore.h"
#include "repair/backups/Integration.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "JournalFixture.h"
#include "fs/FileHelpers.h"
#include "repair/ending/RepairEnding.h"
#include "support/TempDir.h"

namespace mendwell {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

void MakeReadOnly(const fs::path& file) {
  // The remove option subtracts the write bits from the current mode, so 0644 becomes 0444.
  // Without it the call would replace the mode and leave the file with nothing but write
  // permission.
  fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

TEST(ClearReadOnlyFlagsTest, NoReadOnlyFileChangesNothing) {
  test::TempDir dir;
  WriteFile(dir.Path() / "a", "a");
  WriteFile(dir.Path() / "b", "b");
  // The mode of a new file depends on the umask, so it is read here and compared later, not
  // checked against a fixed value.
  const auto before = fs::status(dir.Path() / "a").permissions();
  EXPECT_TRUE(ClearReadOnlyFlags({dir.Join("a"), dir.Join("b")}));
  EXPECT_EQ(fs::status(dir.Path() / "a").permissions(), before);
  // An empty list counts as success, so a caller needs no special case for an installation without
  // read-only files.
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
  // The child works as another user and has to reach the files through this folder.
  test::OpenFolderToAll(dir.Path());
  std::vector<std::string> files;
  for (const char* name : {"first", "second", "third"}) {
    WriteFile(dir.Path() / name, name);
    MakeReadOnly(dir.Path() / name);
    files.push_back(dir.Join(name));
  }
  // Only the owner may change a file's mode: "second" stays root's.
  ASSERT_EQ(::chown(files[0].c_str(), test::kNobody, test::kNobody), 0);
  // The third file belongs to the child's user, so its flag could be lifted. That it is still
  // read-only at the end therefore shows that the loop stopped at "second", not that a change was
  // refused.
  ASSERT_EQ(::chown(files[2].c_str(), test::kNobody, test::kNobody), 0);
  // The result comes back from the child as a number: 1 for true, 0 for false. The expected 0 is
  // the reported failure. The child must not keep root's rights, since root may change the mode of
  // any file and "second" would become writable too.
  const int answer = test::RunInChild([&] { return ClearReadOnlyFlags(files) ? 1 : 0; }, true);
  EXPECT_EQ(answer, 0);
  EXPECT_FALSE(IsReadOnlyFile(files[0]));
  EXPECT_TRUE(IsReadOnlyFile(files[1]));
  EXPECT_TRUE(IsReadOnlyFile(files[2]));  // not examined after the failure
}

class BackupStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The installation is a subfolder, which leaves room beside it for link targets and other
    // files that no backup step may touch.
    install = dir.Path() / "game";
    fs::create_directories(install);
    engine.SetInstallDir(install.string());
  }
  std::string Installed(const std::string& relative) const { return (install / relative).string(); }
  // Only builds the path. Tests use it both for files they put there before the folder exists and
  // for files they expect to be gone.
  fs::path Backup(const std::string& relative) const { return install / "zq5backup" / relative; }

  test::TempDir dir;
  fs::path install;
  TorrentEngine engine;
  // Declared after the engine because it is built from it. It is built before SetUp gives the
  // engine its install folder, so the store has to take that folder from the engine when it is
  // used, not at construction.
  BackupStore store{engine};
};

TEST_F(BackupStoreTest, SnapshotListsEveryFileAndNotesTheReadOnlyOnes) {
  WriteFile(install / "a.pak", "a");
  WriteFile(install / "data" / "b.pak", "b");
  MakeReadOnly(install / "data" / "b.pak");
  // A link inside the installation counts with its target's bits.
  fs::create_symlink(install / "data" / "b.pak", install / "c.lnk");
  const LocalFiles files = SnapshotLocalFiles(engine);
  std::vector<std::string> listed = files.all;
  // Sorted before the comparison, so the test does not depend on the order in which the folders
  // are walked.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{Installed("a.pak"), Installed("c.lnk"),
                                              Installed("data/b.pak")}));
  std::vector<std::string> readOnly = files.readOnly;
  std::sort(readOnly.begin(), readOnly.end());
  // The link is listed under its own path, although the read-only bit belongs to data/b.pak. The
  // writable a.pak appears in the full list alone.
  EXPECT_EQ(readOnly, (std::vector<std::string>{Installed("c.lnk"), Installed("data/b.pak")}));
  // The bit is lifted only once the journal that records it is sealed.
  EXPECT_TRUE(IsReadOnlyFile(Installed("data/b.pak")));
}

TEST_F(BackupStoreTest, PrepareCreatesOrReusesTheFolder) {
  EXPECT_TRUE(store.PrepareBackupFolder());
  EXPECT_EQ(store.FolderPath(), Installed("zq5backup") + "/");
  EXPECT_TRUE(fs::is_directory(install / "zq5backup"));
  // A file from an earlier run must survive the second call: reusing the folder may not empty it,
  // since it can hold the journal of an unfinished repair.
  WriteFile(Backup("old.dat"), "left over");
  EXPECT_TRUE(store.PrepareBackupFolder());
  EXPECT_EQ(ReadFile(Backup("old.dat")), "left over");
}

TEST_F(BackupStoreTest, PrepareRefusesANameThatIsNoRealFolder) {
  WriteFile(install / "zq5backup", "a file");
  EXPECT_FALSE(store.PrepareBackupFolder());
  fs::remove(install / "zq5backup");
  fs::create_directory(dir.Path() / "elsewhere");
  // A check that follows links would take this for a folder, and the backups would then be written
  // outside the installation.
  fs::create_directory_symlink(dir.Path() / "elsewhere", install / "zq5backup");
  EXPECT_FALSE(store.PrepareBackupFolder());
}

// A client of two files with one name in different folders, a read-only one and a link,
// damaged in the installation; the journal kept for it by step 3.
class KeptBackupsTest : public BackupStoreTest {
 protected:
  // Smaller than two of the files: 9000 bytes need at least three pieces and 5000 at least two, so
  // files and pieces do not match one to one.
  static constexpr int64_t kPiece = 4096;
  void SetUp() override {
    // Goes first: everything below needs the install path and the engine's install folder that it
    // sets.
    BackupStoreTest::SetUp();
    // The two files called a.pak would overwrite each other's backup if backups were told apart by
    // file name alone.
    client = {{"data/a.pak", test::PatternBytes(9000, 1)},
              {"maps/a.pak", test::PatternBytes(5000, 2)},
              {"ro.pak", test::PatternBytes(3000, 3)},
              {"linked.pak", test::PatternBytes(2000, 4)}};
    test::LayOut(install, client);
    test::FlipByte(install / "data" / "a.pak", 100);
    test::FlipByte(install / "maps" / "a.pak", 4500);
    test::FlipByte(install / "ro.pak", 10);
    // Set after the byte is flipped, because an ordinary user could no longer open the file for
    // writing.
    test::SetMode(install / "ro.pak", 0444);
    WriteFile(dir.Path() / "outside.pak", "not the client's bytes");
    // The regular file has to go first, since creating a link fails when its name is taken.
    fs::remove(install / "linked.pak");
    fs::create_symlink(dir.Path() / "outside.pak", install / "linked.pak");
    // Taken after the damage: a restore has to bring back the damaged installation with its link
    // and modes, not a good client. The tests compare against it while the backup folder holds a
    // sealed journal, so the snapshot leaves that folder out.
    before = test::Snapshot(install);
    readOnly = SnapshotLocalFiles(engine).readOnly;
    verdict = test::VerdictOf(install, client, kPiece);
    plan = MakeJournalPlan(install.string(), verdict, readOnly);
    ASSERT_TRUE(store.PrepareBackupFolder());
  }
  // What the download and step 5 do to the installation.
  void Repair() {
    // Uses the verdict from SetUp, so it fetches the pieces that were bad before the repair.
    // Neither call goes through the store, whose stage therefore stays HandedOver, and a restore
    // is still possible afterwards.
    test::Download(install, client, kPiece, test::BadPieces(verdict));
    test::Integrate(install, client);
  }

  test::Client client;
  std::map<std::string, std::string> before;
  std::vector<std::string> readOnly;
  CheckVerdict verdict;
  JournalPlan plan;
};

TEST_F(KeptBackupsTest, NothingChangesBeforeTheHandOver) {
  ASSERT_EQ(store.Seal(plan).status, JournalWriteStatus::Sealed);
  EXPECT_EQ(store.Stage(), RepairStage::Sealed);
  EXPECT_GT(store.BackedUpFiles(), 0);
  // Sealed: the link is still a link and the read-only file still read-only.
  EXPECT_EQ(test::Snapshot(install), before);
  EXPECT_TRUE(fs::is_symlink(install / "linked.pak"));

  // Shows that the callback runs on a successful hand-over. The tests of a failed and a refused
  // one pass a callback that fails the test if it is called.
  bool started = false;
  ASSERT_EQ(store.HandOver(readOnly, [&] { started = true; }).kind,
            HandOverOutcome::Kind::HandedOver);
  EXPECT_TRUE(started);
  EXPECT_EQ(store.Stage(), RepairStage::HandedOver);
  // Handed over: the mark names the seal, the link is a file of its own, the read-only file
  // is writable, and nothing outside the installation was touched.
  EXPECT_TRUE(fs::is_regular_file(install / "zq5backup" / kHandOverMarkFileName));
  EXPECT_FALSE(fs::is_symlink(install / "linked.pak"));
  EXPECT_FALSE(IsReadOnlyFile(Installed("ro.pak")));
  Repair();
  EXPECT_TRUE(test::HoldsClient(install, client));
  EXPECT_EQ(ReadFile(dir.Path() / "outside.pak"), "not the client's bytes");
}

// The mark comes before every change: when it cannot be written, nothing changes and the
// repair's ending finds the journal sealed, not handed over.
TEST_F(KeptBackupsTest, AHandOverWhoseMarkCannotBeWrittenChangesNothing) {
  ASSERT_EQ(store.Seal(plan).status, JournalWriteStatus::Sealed);
  // A folder under this name keeps a file of the same name from being created, even for root, whom
  // a missing write permission would not stop.
  fs::create_directory(install / "zq5backup" / "zq5undo.handover.new");  // takes its way
  const HandOverOutcome handed = store.HandOver(readOnly, [] { FAIL() << "started"; });
  EXPECT_EQ(handed.kind, HandOverOutcome::Kind::Failed);
  // The failure names the mark itself, not the ".new" file that was in the way.
  EXPECT_EQ(handed.failedPath, Installed("zq5backup/zq5undo.handover"));
  EXPECT_EQ(store.Stage(), RepairStage::Sealed);
  EXPECT_EQ(test::Snapshot(install), before);
  EXPECT_TRUE(fs::is_symlink(install / "linked.pak"));
  EXPECT_TRUE(IsReadOnlyFile(Installed("ro.pak")));
  store.BeginEnding();
  // Nothing changed: there is nothing to restore, the journal goes.
  EXPECT_EQ(store.Settle(Settlement::Restored), Settlement::Pending);
  // Pending leaves the ending unsettled, so another settlement can still be tried. Clearing is
  // accepted here because the stage is still Sealed.
  EXPECT_EQ(store.Settle(Settlement::Cleared), Settlement::Cleared);
  EXPECT_EQ(store.HowSettled(), Settlement::Cleared);
  EXPECT_TRUE(store.StateHolds());
  EXPECT_FALSE(fs::exists(test::JournalFile(install)));
}

TEST_F(KeptBackupsTest, ACancelAfterTheSealLeavesEveryPathTypeAndModeAsItWas) {
  ASSERT_EQ(store.Seal(plan).status, JournalWriteStatus::Sealed);
  const EndingStart start = store.BeginEnding();
  EXPECT_TRUE(start.first);
  EXPECT_EQ(start.stage, RepairStage::Sealed);
  // Only the first call gets first == true, which lets several parties ask for the end while one
  // of them carries it out.
  EXPECT_FALSE(store.BeginEnding().first);
  // No hand-over once an ending has begun.
  EXPECT_EQ(store.HandOver(readOnly, [] { FAIL() << "started"; }).kind,
            HandOverOutcome::Kind::Refused);
  EXPECT_EQ(store.Settle(Settlement::Cleared), Settlement::Cleared);
  EXPECT_EQ(store.HowSettled(), Settlement::Cleared);
  EXPECT_TRUE(store.StateHolds());
  EXPECT_EQ(test::Snapshot(install), before);
  EXPECT_FALSE(fs::exists(install / "zq5backup"));  // emptied, so removed
}

TEST_F(KeptBackupsTest, SettleRestoresThenClears) {
  ASSERT_EQ(store.Seal(plan).status, JournalWriteStatus::Sealed);
  ASSERT_EQ(store.HandOver(readOnly, [] {}).kind, HandOverOutcome::Kind::HandedOver);
  Repair();
  store.BeginEnding();
  EXPECT_EQ(store.Settle(Settlement::Restored), Settlement::Restored);
  EXPECT_EQ(store.HowSettled(), Settlement::Restored);
  EXPECT_TRUE(store.StateHolds());
  // Covers more than file contents: linked.pak, which the hand-over turned into a file of its own,
  // must be a link again and ro.pak read-only again.
  EXPECT_EQ(test::Snapshot(install), before);
  EXPECT_FALSE(fs::exists(install / "zq5backup"));
}

// A changed installation is never left without its journal: a clear is refused and
// changes nothing; so is any settlement before the ending has begun.
TEST_F(KeptBackupsTest, AClearAfterTheHandOverIsRefusedAndTheJournalKept) {
  ASSERT_EQ(store.Seal(plan).status, JournalWriteStatus::Sealed);
  ASSERT_EQ(store.HandOver(readOnly, [] {}).kind, HandOverOutcome::Kind::HandedOver);
  Repair();
  // The installation is already repaired, but no ending has begun, so the answer is Open and the
  // same request succeeds further down.
  EXPECT_EQ(store.Settle(Settlement::Kept), Settlement::Open);
  store.BeginEnding();
  EXPECT_EQ(store.Settle(Settlement::Cleared), Settlement::Pending);
  EXPECT_TRUE(fs::exists(test::JournalFile(install)));
  EXPECT_EQ(store.Settle(Settlement::Kept), Settlement::Kept);
  EXPECT_EQ(store.HowSettled(), Settlement::Kept);
  EXPECT_TRUE(store.StateHolds());
  // Gets nothing but the install path, so it works from the journal on disk, as a later process
  // without this store would.
  EXPECT_EQ(RollBackJournal(install.string()).status, ReplayStatus::Restored);
  EXPECT_EQ(test::Snapshot(install), before);
}

TEST_F(KeptBackupsTest, SettledBackupsAreLeftAlone) {
  ASSERT_EQ(store.Seal(plan).status, JournalWriteStatus::Sealed);
  ASSERT_EQ(store.HandOver(readOnly, [] {}).kind, HandOverOutcome::Kind::HandedOver);
  Repair();
  store.BeginEnding();
  EXPECT_EQ(store.Settle(Settlement::Kept), Settlement::Kept);
  EXPECT_TRUE(store.EndingBegun());
  // Neither a restore nor a clean-up by a second end, nor a further journal.
  EXPECT_EQ(store.Settle(Settlement::Restored), Settlement::Kept);
  // The first settlement stands: later requests are answered with Kept, whatever they ask for, and
  // the repaired files checked below show that the restore did not run.
  EXPECT_EQ(store.Settle(Settlement::Cleared), Settlement::Kept);
  EXPECT_EQ(store.HowSettled(), Settlement::Kept);
  EXPECT_TRUE(test::HoldsClient(install, client));
  EXPECT_EQ(store.Seal(plan).status, JournalWriteStatus::Refused);
  // The kept journal still undoes the repair later (mendwell-cli --rollback).
  EXPECT_EQ(RollBackJournal(install.string()).status, ReplayStatus::Restored);
  EXPECT_EQ(test::Snapshot(install), before);
}

TEST_F(KeptBackupsTest, AfterTheIntegrationEveryEndingKeepsTheSuccess) {
  ASSERT_EQ(store.Seal(plan).status, JournalWriteStatus::Sealed);
  ASSERT_EQ(store.HandOver(readOnly, [] {}).kind, HandOverOutcome::Kind::HandedOver);
  // Only the download, not Repair(), because the store's own Integrate is what this test runs for
  // step 5.
  test::Download(install, client, kPiece, test::BadPieces(verdict));
  const IntegrationOutcome outcome =
      store.Integrate(*CatalogOfList(test::FileListOf(install, client)));
  ASSERT_EQ(outcome.kind, IntegrationOutcome::Kind::Integrated) << outcome.result;
  EXPECT_TRUE(store.Succeeded());
  EXPECT_FALSE(fs::exists(test::JournalFile(install)));  // of no more use
  // A restore asked for now has nothing to undo: the repaired files stay.
  EXPECT_EQ(store.BeginEnding().stage, RepairStage::Integrated);
  // Pending because the successful integration has already removed the journal. Clearing is
  // accepted at this stage, while after a mere hand-over it is refused.
  EXPECT_EQ(store.Settle(Settlement::Restored), Settlement::Pending);
  EXPECT_EQ(store.Settle(Settlement::Cleared), Settlement::Cleared);
  EXPECT_EQ(store.HowSettled(), Settlement::Cleared);
  EXPECT_TRUE(store.StateHolds());
  EXPECT_TRUE(test::HoldsClient(install, client));
  EXPECT_FALSE(fs::exists(install / "zq5backup"));
}

TEST_F(KeptBackupsTest, AFailedIntegrationBeginsTheEndingAndLeavesTheRestoreToItsCaller) {
  ASSERT_EQ(store.Seal(plan).status, JournalWriteStatus::Sealed);
  ASSERT_EQ(store.HandOver(readOnly, [] {}).kind, HandOverOutcome::Kind::HandedOver);
  Repair();
  FileList list = test::FileListOf(install, client);
  // The client's own files are complete by now, so this entry for a file that is not on disk is
  // what makes step 5 fail.
  list[static_cast<int32_t>(list.size())] = FileEntry{Installed("missing.pak"), 10, 0, 1.0f};
  const IntegrationOutcome outcome =
      store.Integrate(*CatalogOfList(list));  // step 5 cannot open it
  EXPECT_EQ(outcome.kind, IntegrationOutcome::Kind::Failed);
  EXPECT_EQ(outcome.result, kCannotOpen);
  EXPECT_TRUE(outcome.ending.first);  // the integration began it
  EXPECT_EQ(outcome.ending.stage, RepairStage::HandedOver);
  EXPECT_FALSE(store.BeginEnding().first);
  EXPECT_EQ(store.Stage(), RepairStage::HandedOver);
  // The failed integration began the ending but restored nothing. Its caller settles, although its
  // own BeginEnding would answer false.
  EXPECT_EQ(store.Settle(Settlement::Restored), Settlement::Restored);
  EXPECT_TRUE(store.StateHolds());
  EXPECT_EQ(test::Snapshot(install), before);
}

TEST_F(KeptBackupsTest, ClearBeforeTheDownloadKeepsAJournalLeftByAnEarlierRepair) {
  // An earlier repair kept its journal and wrote part of the pieces, then died.
  ASSERT_EQ(store.Seal(plan).status, JournalWriteStatus::Sealed);
  ASSERT_EQ(store.HandOver(readOnly, [] {}).kind, HandOverOutcome::Kind::HandedOver);
  // Fetches just the first bad piece, which leaves the installation neither as it was nor
  // repaired.
  test::Download(install, client, kPiece, {test::BadPieces(verdict).front()});
  // This run keeps the journal too, then is cancelled before it resumes the download.
  BackupStore again{engine};
  ASSERT_TRUE(again.PrepareBackupFolder());
  const CheckVerdict now = test::VerdictOf(install, client, kPiece);
  // The read-only list is empty because the first hand-over has already made ro.pak writable. The
  // verdict is a new one for the same reason: one piece has changed since SetUp.
  ASSERT_EQ(again.Seal(MakeJournalPlan(install.string(), now, {})).status,
            JournalWriteStatus::Sealed);
  EXPECT_TRUE(again.JournalInherited());
  const EndingStart start = again.BeginEnding();
  EXPECT_TRUE(start.journalInherited);
  // The earlier repair's only way back is never cleared: the plan keeps it.
  EXPECT_EQ(again.Settle(Settlement::Cleared), Settlement::Pending);
  EXPECT_EQ(again.Settle(PlanEnding(start.stage, EndingCause::Cancel, true).settlement),
            Settlement::Kept);
  EXPECT_EQ(again.HowSettled(), Settlement::Kept);
  EXPECT_TRUE(again.StateHolds());
  ASSERT_TRUE(fs::exists(test::JournalFile(install)));
  EXPECT_EQ(RollBackJournal(install.string()).status, ReplayStatus::Restored);
  // Goes back to the state before the first repair, not to the half-downloaded one in which the
  // second run began.
  EXPECT_EQ(test::Snapshot(install), before);
}

TEST_F(BackupStoreTest, AnEndingBeforeStep3ChangesNothing) {
  WriteFile(install / "a.pak", "a");
  EXPECT_TRUE(store.BeginEnding().first);
  // Once an ending has begun, no backup folder is made, so a cancel that comes early leaves no
  // trace in the installation.
  EXPECT_FALSE(store.PrepareBackupFolder());
  EXPECT_EQ(store.Settle(Settlement::Restored), Settlement::Pending);
  EXPECT_EQ(store.Settle(Settlement::Kept), Settlement::Pending);
  // Clearing succeeds with nothing to clear, while Restored and Kept stay Pending because no
  // journal was sealed.
  EXPECT_EQ(store.Settle(Settlement::Cleared), Settlement::Cleared);
  EXPECT_TRUE(store.StateHolds());
  EXPECT_EQ(ReadFile(install / "a.pak"), "a");
  EXPECT_FALSE(fs::exists(install / "zq5backup"));
}

TEST_F(BackupStoreTest, ClearRefusesEveryOtherPath) {
  WriteFile(Backup("a.pak"), "a");
  WriteFile(Backup("ZQ5BACKUP/b.pak"), "b");
  WriteFile(install / "data" / "c.pak", "c");
  const std::string zq = Installed("zq5backup");
  for (const std::string& folder :
       {std::string(), zq, Installed("ZQ5BACKUP") + "/", Installed("data") + "/", Installed("data"),
        std::string("/zq5backup/"), zq + "x/", Installed("zq5backupx") + "/"}) {
    // A refusal also returns true, so the result does not tell whether anything was deleted; the
    // files do. The paths differ from the accepted one in a missing final slash, in case, in a
    // longer name or in lying elsewhere.
    EXPECT_TRUE(store.ClearBackupFolder(folder)) << folder;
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
  // The exact form that FolderPath() gives, with the final slash. Hidden files and subfolders are
  // covered, but the emptied folders stay, unlike after a settlement, which removes the backup
  // folder.
  EXPECT_TRUE(store.ClearBackupFolder(Installed("zq5backup") + "/"));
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
  EXPECT_TRUE(store.ClearBackupFolder(Installed("zq5backup") + "/"));
  EXPECT_EQ(ReadFile(dir.Path() / "outside" / "precious.dat"), "precious");
  EXPECT_EQ(ReadFile(dir.Path() / "single.dat"), "single");
  // symlink_status looks at the link itself, so this checks that the link is gone, while the check
  // above shows that its target is not.
  EXPECT_FALSE(fs::exists(fs::symlink_status(Backup("linked-file"))));
}

TEST_F(BackupStoreTest, ClearRefusesABackupFolderThatIsALink) {
  WriteFile(dir.Path() / "outside" / "precious.dat", "precious");
  fs::create_directory_symlink(dir.Path() / "outside", install / "zq5backup");
  // The path is spelled as required, so it is the link that has to cause the refusal. Going by the
  // name alone would delete precious.dat.
  EXPECT_TRUE(store.ClearBackupFolder(Installed("zq5backup") + "/"));
  EXPECT_EQ(ReadFile(dir.Path() / "outside" / "precious.dat"), "precious");
}

}  // namespace
}  // namespace mendwell
