// The hand-over mark: a journal damaged after the installation was handed over to the
// download is refused with its reason and offset and kept, by the rollback and by a
// repair's step 3, whatever byte is damaged; the records before a damage at its end can
// be salvaged. The same cuts before the hand-over still let a repair go on.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "JournalFixture.h"
#include "repair/journal/HandOverMark.h"
#include "repair/journal/JournalRecords.h"
#include "repair/journal/UndoJournal.h"
#include "support/JournalRecords.h"

namespace mendwell {
namespace {

namespace fs = std::filesystem;
using Reason = JournalRefusal::Reason;
using test::Client;
using test::ReadFile;
using test::RecordAt;
using test::RecordsOf;
using test::WriteFile;

constexpr int64_t kPieceLength = 1024;

enum class Salvage { None, Whole, Part };

struct DamageCase {
  const char* name;
  // Damages the journal's bytes; returns the offset the refusal must name.
  std::function<size_t(std::string& bytes, const std::vector<RecordAt>& records)> damage;
  Reason reason;
  Salvage salvage;
  const char* says;  // a part of the refusal's sentence
};
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

void Flip(std::string& bytes, size_t at) { bytes.at(at) = static_cast<char>(bytes[at] ^ 0x10); }

// The record that holds the byte at.
const RecordAt& RecordHolding(const std::vector<RecordAt>& records, size_t at) {
  for (const RecordAt& record : records)
    if (record.offset <= at && at < record.End()) return record;
  throw std::runtime_error("no record holds byte " + std::to_string(at));
}

const RecordAt& LastOf(const std::vector<RecordAt>& records, const std::string& tag) {
  for (auto it = records.rbegin(); it != records.rend(); ++it)
    if (it->tag == tag) return *it;
  throw std::runtime_error("no record " + tag);
}

// A repair of an installation with every kind of damage: a file changed in place, one cut
// short, a missing one, a link, a read-only one and an over-long one.
class JournalHandOverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install = dir.Path() / "game";
    client = test::LayOutEveryDamage(install, readOnly);
    original = test::Snapshot(install);
  }

  JournalPlan Plan(const CheckVerdict& verdict) const {
    return MakeJournalPlan(install.string(), verdict, readOnly);
  }
  JournalPlan Plan() const { return Plan(test::VerdictOf(install, client, kPieceLength)); }

  // Step 4 as the backup store runs it (the mark first), the repair's download and step 5.
  void HandOverAndRepair(const JournalPlan& plan, const JournalSeal& seal) {
    ASSERT_TRUE(MarkHandOver(install.string(), seal));
    ASSERT_TRUE(ReplaceLinksWithFiles(plan).ok);
    ASSERT_TRUE(ClearReadOnlyFlags(readOnly));
    test::Download(install, client, kPieceLength,
                   test::BadPieces(test::VerdictOf(install, client, kPieceLength)));
    test::Integrate(install, client);
    EXPECT_TRUE(test::HoldsClient(install, client));
  }
  // Step 3's journal, then, when handOver, the rest of the repair.
  void Repair(const JournalPlan& plan, bool handOver) {
    const JournalWriteResult sealed = WriteJournal(plan);
    ASSERT_EQ(sealed.status, JournalWriteStatus::Sealed);
    if (handOver) HandOverAndRepair(plan, sealed.seal);
  }

  fs::path Journal() const { return test::JournalFile(install); }
  fs::path Mark() const { return install / kBackupFolderName / kHandOverMarkFileName; }

  // Refused by the rollback, by a salvage when none is offered, and by the next repair's
  // step 3, with reason and offset; the journal, the mark and the installation unchanged.
  void ExpectRefused(const std::string& journalBytes, Reason reason, size_t offset, Salvage salvage,
                     const std::string& says) {
    const auto installed = test::Snapshot(install);
    const std::string mark = ReadFile(Mark());
    EXPECT_EQ(InspectJournal(install.string()), JournalState::Damaged);
    const ReplayResult rolledBack = RollBackJournal(install.string());
    EXPECT_EQ(rolledBack.status, ReplayStatus::Damaged);
    const JournalRefusal& why = rolledBack.refusal;
    EXPECT_EQ(why.reason, reason) << JournalRefusalText(why);
    EXPECT_EQ(why.offset, static_cast<int64_t>(offset)) << JournalRefusalText(why);
    EXPECT_TRUE(why.handedOver);
    const std::string text = JournalRefusalText(why);
    EXPECT_NE(text.find("byte " + std::to_string(offset)), std::string::npos) << text;
    EXPECT_NE(text.find("handed over to the download"), std::string::npos) << text;
    EXPECT_NE(text.find(says), std::string::npos) << text;
    EXPECT_EQ(why.salvage.has_value(), salvage != Salvage::None) << text;
    if (why.salvage) {
      EXPECT_EQ(why.salvage->whole, salvage == Salvage::Whole) << text;
      EXPECT_NE(text.find("verifies on its own checksum"), std::string::npos) << text;
    } else {
      EXPECT_EQ(SalvageJournal(install.string()).status, ReplayStatus::Damaged);
    }
    const JournalWriteResult repair = WriteJournal(Plan());
    EXPECT_EQ(repair.status, JournalWriteStatus::Damaged);
    EXPECT_EQ(repair.refusal.reason, reason);
    EXPECT_EQ(repair.refusal.offset, static_cast<int64_t>(offset));
    EXPECT_EQ(ReadFile(Journal()), journalBytes) << "the journal is kept as it is";
    EXPECT_EQ(ReadFile(Mark()), mark);
    EXPECT_EQ(test::Snapshot(install), installed) << "nothing changed";
  }

  test::TempDir dir;
  fs::path install;
  Client client;
  std::vector<std::string> readOnly;
  std::map<std::string, std::string> original;
};

std::vector<DamageCase> Cases() {
  return {
      {"FlipInTheHead",
       [](std::string& b, const auto&) {
         Flip(b, journal::kHeaderSize + 3);
         return size_t{0};
       },
       Reason::Checksum, Salvage::None, "before a seal"},
      {"FlipInARecord",
       [](std::string& b, const auto& records) {
         const RecordAt& data = records[records.size() / 2];
         Flip(b, data.offset + journal::kHeaderSize + data.length / 2);
         return data.offset;
       },
       Reason::Checksum, Salvage::None, "before a seal"},
      {"FlipInTheSeal",
       [](std::string& b, const auto& records) {
         Flip(b, LastOf(records, "SEAL").offset + journal::kHeaderSize + 1);
         return LastOf(records, "SEAL").offset;
       },
       Reason::Checksum, Salvage::Whole, "(it is the seal)"},
      {"FlipInTheSealsLength",  // the byte 20 before the end
       [](std::string& b, const auto& records) {
         Flip(b, b.size() - 20);
         return LastOf(records, "SEAL").offset;
       },
       Reason::Checksum, Salvage::Whole, "(it is the seal)"},
      {"FlipInTheLastByte",
       [](std::string& b, const auto& records) {
         Flip(b, b.size() - 1);
         return LastOf(records, "SEAL").offset;
       },
       Reason::Checksum, Salvage::Whole, "(it is the seal)"},
      {"CutOneByte",
       [](std::string& b, const auto& records) {
         b.resize(b.size() - 1);
         return LastOf(records, "SEAL").offset;
       },
       Reason::Checksum, Salvage::Whole, "(it is the seal)"},
      {"CutOneRecord",  // the seal
       [](std::string& b, const auto& records) {
         b.resize(LastOf(records, "SEAL").offset);
         return b.size();
       },
       Reason::CutShort, Salvage::Whole, "where the seal should begin"},
      {"CutTwoRecords",  // the seal and the record before it
       [](std::string& b, const auto& records) {
         b.resize(records[records.size() - 2].offset);
         return b.size();
       },
       Reason::CutShort, Salvage::Part, "before the seal at byte"},
      {"CutHundredBytes",  // the seal and into what comes before it
       [](std::string& b, const auto& records) {
         b.resize(b.size() - 100);
         return RecordHolding(records, b.size()).offset;
       },
       Reason::Checksum, Salvage::Part, "before the seal at byte"},
      {"CutAllRecords",  // the head stays
       [](std::string& b, const auto& records) {
         b.resize(records.front().End());
         return b.size();
       },
       Reason::CutShort, Salvage::None, "before the seal at byte"},
      {"CutToNothing",
       [](std::string& b, const auto&) {
         b.clear();
         return size_t{0};
       },
       Reason::CutShort, Salvage::None, "before the seal at byte"},
  };
}

class HandedOverDamageTest : public JournalHandOverTest,
                             public ::testing::WithParamInterface<DamageCase> {};

TEST_P(HandedOverDamageTest, IsRefusedWithItsOffsetAndKept) {
  const DamageCase& c = GetParam();
  Repair(Plan(), true);
  std::string bytes = ReadFile(Journal());
  const size_t offset = c.damage(bytes, RecordsOf(bytes));
  WriteFile(Journal(), bytes);

  ExpectRefused(bytes, c.reason, offset, c.salvage, c.says);
  if (c.salvage == Salvage::None) return;
  // The records before the damage go back; whole, they are everything the seal covered.
  const ReplayResult salvaged = SalvageJournal(install.string());
  ASSERT_EQ(salvaged.status, ReplayStatus::Restored) << salvaged.failedPath;
  EXPECT_TRUE(salvaged.salvaged);
  if (c.salvage == Salvage::Whole) EXPECT_EQ(test::Snapshot(install), original);
  if (c.salvage == Salvage::Part) EXPECT_NE(test::Snapshot(install), original);
  EXPECT_FALSE(fs::exists(Journal()));
  EXPECT_FALSE(fs::exists(Mark()));
  // With the journal gone a repair starts afresh.
  EXPECT_EQ(WriteJournal(Plan()).status, JournalWriteStatus::Sealed);
}

INSTANTIATE_TEST_SUITE_P(Damage, HandedOverDamageTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Before the hand-over nothing of the installation changed: a journal torn by a kill is
// unsealed and written anew, and its repair is undone exactly.
class BeforeHandOverCutTest : public JournalHandOverTest,
                              public ::testing::WithParamInterface<DamageCase> {};

TEST_P(BeforeHandOverCutTest, LetsARepairGoOn) {
  Repair(Plan(), false);
  ASSERT_FALSE(fs::exists(Mark()));
  std::string bytes = ReadFile(Journal());
  GetParam().damage(bytes, RecordsOf(bytes));
  WriteFile(Journal(), bytes);
  EXPECT_EQ(InspectJournal(install.string()), JournalState::Unsealed);
  EXPECT_EQ(RollBackJournal(install.string()).status, ReplayStatus::NoJournal);

  const JournalPlan plan = Plan();
  const JournalWriteResult again = WriteJournal(plan);
  ASSERT_EQ(again.status, JournalWriteStatus::Sealed);
  EXPECT_FALSE(again.extended);
  HandOverAndRepair(plan, again.seal);
  ASSERT_EQ(RollBackJournal(install.string()).status, ReplayStatus::Restored);
  EXPECT_EQ(test::Snapshot(install), original);
}

std::vector<DamageCase> Cuts() {
  std::vector<DamageCase> cuts;
  for (const DamageCase& c : Cases())
    if (std::string(c.name).rfind("Cut", 0) == 0) cuts.push_back(c);
  return cuts;
}

INSTANTIATE_TEST_SUITE_P(Cuts, BeforeHandOverCutTest, ::testing::ValuesIn(Cuts()),
                         [](const auto& info) { return std::string(info.param.name); });

// Two repairs: the second extends the journal and seals again. Its seal damaged counts
// only once the installation was handed over under it.
TEST_F(JournalHandOverTest, ASecondSealCountsFromItsOwnHandOver) {
  CheckVerdict first = test::VerdictOf(install, client, kPieceLength);
  for (size_t piece : test::BadPieces(first))
    if (piece % 2 == 1) first.goodPieces[piece] = true;
  const JournalPlan firstPlan = Plan(first);
  const JournalSeal firstSeal = WriteJournal(firstPlan).seal;
  ASSERT_TRUE(MarkHandOver(install.string(), firstSeal));
  ASSERT_TRUE(ReplaceLinksWithFiles(firstPlan).ok);
  ASSERT_TRUE(ClearReadOnlyFlags(readOnly));
  const std::string firstMark = ReadFile(Mark());

  // Killed after its seal, before its hand-over: the first seal still rules.
  const JournalPlan secondPlan = Plan();
  const JournalWriteResult second = WriteJournal(secondPlan);
  ASSERT_EQ(second.status, JournalWriteStatus::Sealed);
  ASSERT_TRUE(second.extended);
  ASSERT_GT(second.seal.offset, firstSeal.offset);
  std::string bytes = ReadFile(Journal());
  Flip(bytes, bytes.size() - 1);
  WriteFile(Journal(), bytes);
  EXPECT_EQ(InspectJournal(install.string()), JournalState::Sealed);
  EXPECT_EQ(ReadFile(Mark()), firstMark);

  // The next run cuts the torn seal off, seals and hands over: from then on the same flip
  // is refused, and the salvage brings back everything.
  const JournalWriteResult third = WriteJournal(Plan());
  ASSERT_EQ(third.status, JournalWriteStatus::Sealed);
  ASSERT_TRUE(MarkHandOver(install.string(), third.seal));
  test::Download(install, client, kPieceLength,
                 test::BadPieces(test::VerdictOf(install, client, kPieceLength)));
  test::Integrate(install, client);
  bytes = ReadFile(Journal());
  const size_t lastSeal = LastOf(RecordsOf(bytes), "SEAL").offset;
  ASSERT_EQ(lastSeal, static_cast<size_t>(third.seal.offset));
  Flip(bytes, bytes.size() - 1);
  WriteFile(Journal(), bytes);
  ExpectRefused(bytes, Reason::Checksum, lastSeal, Salvage::Whole, "(it is the seal)");
  ASSERT_EQ(SalvageJournal(install.string()).status, ReplayStatus::Restored);
  EXPECT_EQ(test::Snapshot(install), original);
}

// A mark whose journal is gone is what a deletion leaves when it is cut short: the next
// repair removes it before writing its journal.
TEST_F(JournalHandOverTest, AMarkWithoutItsJournalGoesWithTheNextJournal) {
  Repair(Plan(), true);
  ASSERT_TRUE(fs::exists(Mark()));
  fs::remove(Journal());
  EXPECT_EQ(InspectJournal(install.string()), JournalState::None);
  EXPECT_EQ(RollBackJournal(install.string()).status, ReplayStatus::NoJournal);
  const JournalWriteResult fresh = WriteJournal(Plan());
  ASSERT_EQ(fresh.status, JournalWriteStatus::Sealed);
  EXPECT_FALSE(fresh.extended);
  EXPECT_FALSE(fs::exists(Mark()));
  // And a rollback deletes the mark with its journal.
  ASSERT_TRUE(MarkHandOver(install.string(), fresh.seal));
  ASSERT_EQ(RollBackJournal(install.string()).status, ReplayStatus::Restored);
  EXPECT_FALSE(fs::exists(Mark()));
  EXPECT_FALSE(fs::exists(Journal()));
}

// A mark that cannot be read says the installation was handed over, under a seal it no
// longer names: a whole journal still serves, a torn one is refused.
TEST_F(JournalHandOverTest, AMarkThatCannotBeReadAsksForAWholeJournal) {
  Repair(Plan(), true);
  WriteFile(Mark(), "not a mark");
  const std::string whole = ReadFile(Journal());
  std::string torn = whole;
  torn.resize(torn.size() - 1);
  WriteFile(Journal(), torn);
  const ReplayResult refused = RollBackJournal(install.string());
  EXPECT_EQ(refused.status, ReplayStatus::Damaged);
  EXPECT_TRUE(refused.refusal.handedOver);
  EXPECT_NE(JournalRefusalText(refused.refusal).find("hand-over mark beside it cannot be read"),
            std::string::npos)
      << JournalRefusalText(refused.refusal);
  EXPECT_EQ(WriteJournal(Plan()).status, JournalWriteStatus::Damaged);
  EXPECT_EQ(ReadFile(Journal()), torn);

  WriteFile(Journal(), whole);
  ASSERT_EQ(RollBackJournal(install.string()).status, ReplayStatus::Restored);
  EXPECT_EQ(test::Snapshot(install), original);
}

// The mark holds the seal it was written for, and only that: its own checksum guards it.
TEST(HandOverMarkTest, NamesItsSealAndRefusesAnyOtherBytes) {
  test::TempDir dir;
  fs::create_directories(dir.Path() / "zq5backup");
  std::error_code error;
  const Folder folder = Folder::Open((dir.Path() / "zq5backup").string(), error);
  ASSERT_TRUE(folder.IsOpen());
  EXPECT_EQ(journal::ReadHandOverMark(folder).state, journal::HandOverMark::State::None);
  const JournalSeal seal{123456789012, 0xdeadbeef};
  ASSERT_TRUE(journal::WriteHandOverMark(folder, seal, error));
  const journal::HandOverMark read = journal::ReadHandOverMark(folder);
  EXPECT_EQ(read.state, journal::HandOverMark::State::Valid);
  EXPECT_EQ(read.seal, seal);
  EXPECT_FALSE(fs::exists(dir.Path() / "zq5backup" / journal::kHandOverMarkTempName));
  const fs::path mark = dir.Path() / "zq5backup" / kHandOverMarkFileName;
  const std::string bytes = ReadFile(mark);
  for (size_t at = 0; at < bytes.size(); ++at) {
    std::string flipped = bytes;
    Flip(flipped, at);
    WriteFile(mark, flipped);
    EXPECT_EQ(journal::ReadHandOverMark(folder).state, journal::HandOverMark::State::Damaged)
        << "byte " << at;
  }
  WriteFile(mark, bytes.substr(0, bytes.size() - 1));
  EXPECT_EQ(journal::ReadHandOverMark(folder).state, journal::HandOverMark::State::Damaged);
  ASSERT_TRUE(journal::RemoveHandOverMark(folder, error));
  EXPECT_FALSE(fs::exists(mark));
  EXPECT_TRUE(journal::RemoveHandOverMark(folder, error));  // none left is fine
}

}  // namespace
}  // namespace mendwell
