// A journal left behind by an unfinished repair: kept and extended, or written anew when
// it was never sealed, and a torn tail after its last seal dropped.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

constexpr int64_t kPieceLength = 1024;

class JournalMergeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install = dir.Path() / "game";
    client = test::LayOutEveryDamage(install, readOnly);
  }

  CheckVerdict Verdict() const { return test::VerdictOf(install, client, kPieceLength); }

  JournalPlan Plan(const CheckVerdict& verdict) const {
    return MakeJournalPlan(install.string(), verdict, readOnly);
  }

  // After the seal: links replaced, write bits set, the given pieces downloaded.
  void Download(const JournalPlan& plan, const std::vector<size_t>& pieces) {
    ASSERT_TRUE(ReplaceLinksWithFiles(plan).ok);
    ASSERT_TRUE(ClearReadOnlyFlags(readOnly));
    test::Download(install, client, kPieceLength, pieces);
  }

  // A first repair that knew only every other bad piece and died after downloading the
  // later half of those: its journal is sealed, the installation half written (the short
  // file grown, the missing file and the link's file made, the read-only file written).
  JournalPlan FirstRunDiesHalfWay() {
    CheckVerdict verdict = Verdict();
    std::vector<size_t> known;
    for (size_t piece : test::BadPieces(verdict)) {
      if (piece % 2 == 1)
        verdict.goodPieces[piece] = true;
      else
        known.push_back(piece);
    }
    const JournalPlan plan = Plan(verdict);
    EXPECT_EQ(WriteJournal(plan).status, JournalWriteStatus::Sealed);
    known.erase(known.begin(), known.begin() + static_cast<long>(known.size() / 2));
    Download(plan, known);
    EXPECT_EQ(fs::file_size(install / "p/short.pak"), 5000u);
    EXPECT_TRUE(fs::is_regular_file(install / "q/missing.pak"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(install / "link.pak")));
    return plan;
  }

  test::TempDir dir;
  fs::path install;
  Client client;
  std::vector<std::string> readOnly;
};

TEST_F(JournalMergeTest, AKeptJournalDescribesTheInstallationBeforeTheFirstRepair) {
  const auto beforeFirst = test::Snapshot(install);
  FirstRunDiesHalfWay();
  const auto firstSize = fs::file_size(test::JournalFile(install));
  // The second run sees the half-written files: the short file longer, the missing file
  // and the link's file regular, the read-only file writable, and more bad pieces.
  const CheckVerdict second = Verdict();
  const JournalPlan plan = Plan(second);
  ASSERT_EQ(WriteJournal(plan).status, JournalWriteStatus::Sealed);
  EXPECT_GT(fs::file_size(test::JournalFile(install)), firstSize) << "the lacking ranges added";
  EXPECT_EQ(InspectJournal(install.string()), JournalState::Sealed);

  Download(plan, test::BadPieces(second));
  test::Integrate(install, client);
  ASSERT_TRUE(test::HoldsClient(install, client));

  ASSERT_EQ(RollBackJournal(install.string()).status, ReplayStatus::Restored);
  EXPECT_EQ(test::Snapshot(install), beforeFirst);
}

TEST_F(JournalMergeTest, ASecondRunWithNothingNewKeepsTheJournalValid) {
  const auto before = test::Snapshot(install);
  const JournalPlan plan = Plan(Verdict());
  ASSERT_EQ(WriteJournal(plan).status, JournalWriteStatus::Sealed);
  ASSERT_EQ(WriteJournal(plan).status, JournalWriteStatus::Sealed);
  Download(plan, test::BadPieces(Verdict()));
  ASSERT_EQ(RollBackJournal(install.string()).status, ReplayStatus::Restored);
  EXPECT_EQ(test::Snapshot(install), before);
}

// A journal never sealed: the process died while writing it, so the installation was not
// written. The next run describes the installation as it is then, not as the old records
// say.
struct UnsealedCase {
  const char* name;
  std::function<void(const fs::path& journal)> leave;
};
void PrintTo(const UnsealedCase& c, std::ostream* out) { *out << c.name; }

class JournalUnsealedTest : public JournalMergeTest,
                            public ::testing::WithParamInterface<UnsealedCase> {};

TEST_P(JournalUnsealedTest, IsWrittenAnew) {
  ASSERT_EQ(WriteJournal(Plan(Verdict())).status, JournalWriteStatus::Sealed);
  GetParam().leave(test::JournalFile(install));
  ASSERT_EQ(InspectJournal(install.string()), JournalState::Unsealed);
  EXPECT_EQ(RollBackJournal(install.string()).status, ReplayStatus::NoJournal);
  // Not a repair: the player changes bytes the old records hold, in every damaged file.
  test::FlipByte(install / "p/part.pak", 101);
  test::FlipByte(install / "long.pak", 3001);
  const auto before = test::Snapshot(install);

  const JournalPlan plan = Plan(Verdict());
  ASSERT_EQ(WriteJournal(plan).status, JournalWriteStatus::Sealed);
  Download(plan, test::BadPieces(Verdict()));
  test::Integrate(install, client);
  ASSERT_EQ(RollBackJournal(install.string()).status, ReplayStatus::Restored);
  EXPECT_EQ(test::Snapshot(install), before);
}

void CutTail(const fs::path& journal, uintmax_t bytes) {
  fs::resize_file(journal, fs::file_size(journal) - bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, JournalUnsealedTest,
    ::testing::Values(
        UnsealedCase{"SealCutOff", [](const fs::path& j) { CutTail(j, 28); }},
        UnsealedCase{"CutInTheMiddle", [](const fs::path& j) { CutTail(j, fs::file_size(j) / 2); }},
        UnsealedCase{"Empty", [](const fs::path& j) { fs::resize_file(j, 0); }},
        UnsealedCase{"NotAJournal", [](const fs::path& j) { WriteFile(j, PatternBytes(5000, 9)); }},
        UnsealedCase{"HeadOnly", [](const fs::path& j) { fs::resize_file(j, 16 + 23); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A sealed journal followed by what a run left when it died before its own seal.
enum class Tear {
  RecordsWithoutTheirSeal,  // killed just before the seal
  ARecordCutShort,          // killed in the middle of a record
  ZerosAfterTheSeal,        // power lost: the file grew, its blocks never landed
};

class JournalTornTailTest : public JournalMergeTest, public ::testing::WithParamInterface<Tear> {
 protected:
  // A second run that writes its records and seal; the tear then takes part of them.
  void TearASecondRun(const fs::path& journal) {
    const uintmax_t sealed = fs::file_size(journal);
    if (GetParam() == Tear::ZerosAfterTheSeal) {
      WriteFile(journal, ReadFile(journal) + std::string(64 * 1024, '\0'));
      return;
    }
    ASSERT_EQ(WriteJournal(Plan(Verdict())).status, JournalWriteStatus::Sealed);
    std::string bytes = ReadFile(journal);
    ASSERT_GT(bytes.size(), sealed + 200);
    switch (GetParam()) {
      case Tear::RecordsWithoutTheirSeal:
        bytes.resize(bytes.size() - 28);
        break;
      case Tear::ARecordCutShort:
        bytes.resize(sealed + 100);
        break;
      case Tear::ZerosAfterTheSeal:
        break;
    }
    WriteFile(journal, bytes);
  }
};

TEST_P(JournalTornTailTest, IsDroppedAndTheSealedPartStillServes) {
  const auto beforeFirst = test::Snapshot(install);
  FirstRunDiesHalfWay();
  const fs::path journal = test::JournalFile(install);
  const std::string sealed = ReadFile(journal);
  TearASecondRun(journal);
  ASSERT_NE(ReadFile(journal), sealed);
  EXPECT_EQ(InspectJournal(install.string()), JournalState::Sealed);

  // The next run cuts the tail and appends; its seal covers only its own records.
  const JournalPlan plan = Plan(Verdict());
  ASSERT_EQ(WriteJournal(plan).status, JournalWriteStatus::Sealed);
  EXPECT_EQ(ReadFile(journal).substr(0, sealed.size()), sealed);
  Download(plan, test::BadPieces(Verdict()));
  test::Integrate(install, client);
  ASSERT_EQ(RollBackJournal(install.string()).status, ReplayStatus::Restored);
  EXPECT_EQ(test::Snapshot(install), beforeFirst);
}

std::string TearName(const ::testing::TestParamInfo<Tear>& info) {
  constexpr const char* kNames[] = {"RecordsWithoutTheirSeal", "ARecordCutShort",
                                    "ZerosAfterTheSeal"};
  return kNames[static_cast<int>(info.param)];
}
void PrintTo(Tear tear, std::ostream* out) {
  *out << TearName(::testing::TestParamInfo<Tear>(tear, 0));
}

INSTANTIATE_TEST_SUITE_P(Tails, JournalTornTailTest,
                         ::testing::Values(Tear::RecordsWithoutTheirSeal, Tear::ARecordCutShort,
                                           Tear::ZerosAfterTheSeal),
                         TearName);

}  // namespace
}  // namespace mendwell
