/*
 * Takes a damaged installation on disk through the life of a journal: plan, write and seal,
 * repair, roll back. Snapshots from before and after are compared, so anything left unrestored
 * shows up as a difference. The fixture lays out the damage afresh for each test, and its helpers
 * act on whatever the installation holds when they are called, so the plan has to be made and
 * sealed before the repair starts. Other tests stop the sequence early, replay twice or run it as
 * an unprivileged owner.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "JournalFixture.h"
#include "repair/backups/BackupStore.h"
#include "repair/journal/JournalPlan.h"
#include "repair/journal/UndoJournal.h"

namespace mendwell {
namespace {

namespace fs = std::filesystem;
using test::Client;
using test::PatternBytes;
using test::ReadFile;
using test::WriteFile;

constexpr int64_t kPieceLength = 4096;

// A client whose installed copy has every kind of damage the repair meets.
class JournalRoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install = dir.Path() / "game";
    outside = dir.Path() / "outside-target";
    WriteFile(outside, "outside bytes, never read nor written");
    client = {
        {"game.exe", PatternBytes(10000, 1)},
        {"data/big.pak", PatternBytes(9 * 1024 * 1024 + 123, 2)},  // several DATA records
        {"data/a.pak", PatternBytes(20000, 3)},
        {"data/short.pak", PatternBytes(30000, 4)},
        {"data/zero.pak", PatternBytes(5000, 5)},
        {"data/long.pak", PatternBytes(8000, 6)},
        {"data/longbad.pak", PatternBytes(8000, 7)},
        {"new/deeper/missing.pak", PatternBytes(6000, 8)},
        {"data/missing2.pak", PatternBytes(100, 9)},
        {"link.pak", PatternBytes(5000, 10)},
        {"ro/readonly.pak", PatternBytes(9000, 11)},
        {"ro/intact-ro.pak", PatternBytes(3000, 12)},
        {"one/name.pak", PatternBytes(7000, 13)},
        {"two/name.pak", PatternBytes(7000, 14)},
    };
    test::LayOut(install, client);
    // One byte is flipped every 102400 bytes, which is 25 pieces, so the 93 damaged spots have
    // good pieces between them and the file needs many separate ranges.
    for (size_t at = 0; at < client[1].bytes.size(); at += 100 * 1024)
      test::FlipByte(install / "data/big.pak", at);
    test::FlipByte(install / "data/a.pak", 10000);
    fs::resize_file(install / "data/short.pak", 7000);
    fs::resize_file(install / "data/zero.pak", 0);
    // The client's own bytes come first, so only the tail is wrong. Index 5 is the file's place in
    // the list above and shifts if an entry is inserted before it.
    WriteFile(install / "data/long.pak", client[5].bytes + PatternBytes(3000, 20));
    WriteFile(install / "data/longbad.pak", client[6].bytes + PatternBytes(4000, 21));
    test::FlipByte(install / "data/longbad.pak", 100);
    fs::remove_all(install / "new");
    fs::remove(install / "data/missing2.pak");
    fs::remove(install / "link.pak");
    // The target resolves from the link's folder to the file beside the installation. A write that
    // followed the link would change that file, and the first test looks for this.
    fs::create_symlink("../outside-target", install / "link.pak");
    test::FlipByte(install / "ro/readonly.pak", 5000);
    test::FlipByte(install / "one/name.pak", 10);
    test::FlipByte(install / "two/name.pak", 6000);
    WriteFile(install / "notes.txt", "the player's own notes");
    // Modes are set last, since without root's privileges the byte flips above would fail on a
    // file that is already read-only.
    test::SetMode(install / "ro/readonly.pak", 0444);
    test::SetMode(install / "ro/intact-ro.pak", 0440);
    test::SetMode(install / "notes.txt", 0400);
    readOnly = {(install / "ro/readonly.pak").string(), (install / "ro/intact-ro.pak").string(),
                (install / "notes.txt").string()};
  }

  JournalPlan Plan() const {
    return MakeJournalPlan(install.string(), test::VerdictOf(install, client, kPieceLength),
                           readOnly);
  }

  // Steps 4 and 5 after the seal: links replaced, read-only bits cleared, every bad piece
  // downloaded, over-long files cut.
  void Repair(const JournalPlan& plan) {
    // Taken before the links are replaced, so the download list describes the damage as it stood
    // before the repair touched anything.
    const CheckVerdict verdict = test::VerdictOf(install, client, kPieceLength);
    ASSERT_TRUE(ReplaceLinksWithFiles(plan).ok);
    ASSERT_TRUE(ClearReadOnlyFlags(readOnly));
    test::Download(install, client, kPieceLength, test::BadPieces(verdict));
    test::Integrate(install, client);
  }

  test::TempDir dir;
  fs::path install;
  fs::path outside;
  Client client;
  std::vector<std::string> readOnly;
};

TEST_F(JournalRoundTripTest, ReplayAfterTheRepairBringsBackEveryByteSizeModeAndLink) {
  const auto before = test::Snapshot(install);
  const JournalPlan plan = Plan();
  EXPECT_EQ(plan.createdFolders, (std::vector<std::string>{"new", "new/deeper"}));

  const JournalWriteResult written = WriteJournal(plan);
  ASSERT_EQ(written.status, JournalWriteStatus::Sealed) << written.failedPath;
  EXPECT_EQ(InspectJournal(install.string()), JournalState::Sealed);
  EXPECT_EQ(test::Snapshot(install), before) << "writing the journal only reads";
  // The journal holds the planned bytes and little else.
  const auto journalSize = static_cast<int64_t>(fs::file_size(test::JournalFile(install)));
  EXPECT_GE(journalSize, plan.journalBytes);
  EXPECT_LT(journalSize, plan.journalBytes + 64 * 1024);

  Repair(plan);
  ASSERT_TRUE(test::HoldsClient(install, client));
  ASSERT_NE(test::Snapshot(install), before);

  // A successful rollback also removes the journal, as the last two checks require; ReplayJournal
  // leaves it in place.
  const ReplayResult replayed = RollBackJournal(install.string());
  ASSERT_EQ(replayed.status, ReplayStatus::Restored) << replayed.failedPath;
  EXPECT_EQ(test::Snapshot(install), before);
  EXPECT_EQ(ReadFile(outside), "outside bytes, never read nor written");
  EXPECT_FALSE(fs::exists(test::JournalFile(install)));
  EXPECT_EQ(InspectJournal(install.string()), JournalState::None);
}

TEST_F(JournalRoundTripTest, ReplayWithoutARepairChangesNothingAndCanBeRepeated) {
  const auto before = test::Snapshot(install);
  ASSERT_EQ(WriteJournal(Plan()).status, JournalWriteStatus::Sealed);
  // The second pass meets files that already hold the old bytes and must give the same result, so
  // a replay can be started again from the beginning.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(ReplayJournal(install.string()).status, ReplayStatus::Restored);
    EXPECT_EQ(test::Snapshot(install), before) << "round " << round;
  }
  EXPECT_TRUE(fs::exists(test::JournalFile(install))) << "ReplayJournal keeps the journal";
}

TEST_F(JournalRoundTripTest, ReplayAfterAPartialDownloadRestoresToo) {
  const auto before = test::Snapshot(install);
  const JournalPlan plan = Plan();
  ASSERT_EQ(WriteJournal(plan).status, JournalWriteStatus::Sealed);
  ASSERT_TRUE(ReplaceLinksWithFiles(plan).ok);
  ASSERT_TRUE(ClearReadOnlyFlags(readOnly));
  // Read after the links have become files, unlike in Repair. Integrate is not called, so
  // over-long files still have their tails when the rollback begins.
  std::vector<size_t> bad = test::BadPieces(test::VerdictOf(install, client, kPieceLength));
  bad.resize(bad.size() / 2);  // cancelled half way; nothing integrated
  test::Download(install, client, kPieceLength, bad);

  ASSERT_EQ(RollBackJournal(install.string()).status, ReplayStatus::Restored);
  EXPECT_EQ(test::Snapshot(install), before);
}

// Covers two ways of having no journal, without the backup folder and with an empty one. Deleting
// a journal that is not there counts as success.
TEST_F(JournalRoundTripTest, NoJournalIsReportedAsSuch) {
  EXPECT_EQ(InspectJournal(install.string()), JournalState::None);
  EXPECT_EQ(RollBackJournal(install.string()).status, ReplayStatus::NoJournal);
  fs::create_directories(install / kBackupFolderName);
  EXPECT_EQ(InspectJournal(install.string()), JournalState::None);
  EXPECT_EQ(RollBackJournal(install.string()).status, ReplayStatus::NoJournal);
  EXPECT_TRUE(DeleteJournal(install.string()));
}

// The plan still counts on byte 10000 of this file, which is gone at a size of 5000. The failed
// write has to leave the state None, not Unsealed.
TEST_F(JournalRoundTripTest, AFileThatShrankBeforeTheWriteFailsNamingItAndLeavesNoJournal) {
  const JournalPlan plan = Plan();
  fs::resize_file(install / "data/a.pak", 5000);  // its planned range ends at 12288
  const JournalWriteResult written = WriteJournal(plan);
  EXPECT_EQ(written.status, JournalWriteStatus::Failed);
  EXPECT_EQ(written.failedPath, (install / "data/a.pak").string());
  EXPECT_EQ(InspectJournal(install.string()), JournalState::None);
}

// As the owner without root's privileges, where permission bits hold: a read-only file is
// put back with its bytes and its mode, even when its write bit was never cleared.
TEST_F(JournalRoundTripTest, ReadOnlyFilesAreRestoredByTheirOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the installation to another user";
  test::OpenFolderToAll(dir.Path());
  // lchown changes a link itself and not its target, so the file outside keeps its owner. The
  // iterator does not yield the top folder, which is why that one is changed separately.
  for (const auto& entry : fs::recursive_directory_iterator(install))
    ASSERT_EQ(::lchown(entry.path().c_str(), test::kNobody, test::kNobody), 0);
  ASSERT_EQ(::lchown(install.c_str(), test::kNobody, test::kNobody), 0);
  const auto before = test::Snapshot(install);

  // GoogleTest failures inside the child do not reach this process, so each step returns its own
  // number and 0 stands for success.
  const int answer = test::RunInChild(
      [&] {
        const JournalPlan plan = Plan();
        if (WriteJournal(plan).status != JournalWriteStatus::Sealed) return 1;
        // Killed after the seal, before the write bits were cleared.
        if (ReplayJournal(install.string()).status != ReplayStatus::Restored) return 2;
        if (test::Snapshot(install) != before) return 3;
        try {
          Repair(plan);
        } catch (...) {
          return 4;
        }
        // A failed ASSERT in Repair only returns from Repair, so the failure has to be asked for
        // here.
        if (::testing::Test::HasFatalFailure() || !test::HoldsClient(install, client)) return 5;
        if (RollBackJournal(install.string()).status != ReplayStatus::Restored) return 6;
        return 0;
      },
      true);
  ASSERT_EQ(answer, 0);
  EXPECT_EQ(test::Snapshot(install), before);
  EXPECT_EQ(fs::status(install / "ro/readonly.pak").permissions(), fs::perms(0444));
}

}  // namespace
}  // namespace mendwell
