// A damaged or planted journal, links planted in the backup folder, and a full disk: each
// is refused or fails with a name, and nothing of the installation or outside it changes.
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <string>
#include <vector>

#include "JournalFixture.h"
#include "repair/backups/BackupStore.h"
#include "repair/journal/JournalPlan.h"
#include "repair/journal/JournalRecords.h"
#include "repair/journal/UndoJournal.h"
#include "support/JournalRecords.h"

namespace mendwell {
namespace {

namespace fs = std::filesystem;
using test::Client;
using test::PatternBytes;
using test::ReadFile;
using test::WriteFile;

// Checks how the undo journal behaves when its bytes, its location or its disk cannot be relied
// on. The fixture lays out a small client with known damage, and the tests then corrupt a real
// two-run journal, plant handmade ones, put links or a plain file where the backup folder or
// journal belongs, or run out of space. The calls under test are WriteJournal, InspectJournal and
// RollBackJournal. Their status and refusal are checked together with the journal's bytes and a
// snapshot of the installation, so a call that reports a refusal but still writes something fails
// the test.
constexpr int64_t kPieceLength = 1024;

using test::RecordAt;
using test::RecordsOf;

class JournalSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install = dir.Path() / "game";
    // The victim lies beside the installation, so the path "../victim" taken from the install
    // folder reaches it. Its text is compared after a rollback to show that nothing outside was
    // written or removed.
    victim = dir.Path() / "victim";
    WriteFile(victim, "victim bytes");
    client = {{"d/a.pak", PatternBytes(20 * 1024, 1)},
              {"b.pak", PatternBytes(12 * 1024, 2)},
              {"new/m.pak", PatternBytes(3000, 3)}};
    test::LayOut(install, client);
    // Eleven flips, at 50, 2050, 4050 and so on up to 20050. With pieces of 1024 bytes they fall
    // in pieces 0, 2, 3, 5, 7, 9, 11, 13, 15, 17 and 19 of the file, so good and bad pieces are
    // mixed and both odd and even ones are bad.
    for (size_t at = 50; at < 20 * 1024; at += 2000) test::FlipByte(install / "d/a.pak", at);
    // Byte 7000 lies in the seventh piece of b.pak, bytes 6144 to 7167, which gives the journal a
    // second existing file with old data to keep.
    test::FlipByte(install / "b.pak", 7000);
    // Here the file and its folder are both gone, so the repair has to create them and a rollback
    // has to take them away again.
    fs::remove_all(install / "new");
  }

  // Checked afresh from the disk on each call. A plan made before the download lists the damage,
  // while one made after it sees the repaired files, so the moment of the call matters.
  CheckVerdict Verdict() const { return test::VerdictOf(install, client, kPieceLength); }
  JournalPlan Plan(const CheckVerdict& verdict) const {
    return MakeJournalPlan(install.string(), verdict, {});
  }
  JournalPlan Plan() const { return Plan(Verdict()); }

  // Runs the repair in its own order: links become files first, then the bad pieces are fetched,
  // then the result is integrated. The journal has to be sealed before this is called, because the
  // old bytes are overwritten here.
  void DownloadAll(const JournalPlan& plan) {
    ASSERT_TRUE(ReplaceLinksWithFiles(plan).ok);
    test::Download(install, client, kPieceLength, test::BadPieces(Verdict()));
    test::Integrate(install, client);
  }

  // A journal of two runs (the first knew every other bad piece), then the whole repair.
  void TwoRunsAndTheRepair() {
    CheckVerdict first = Verdict();
    // Bad pieces with an odd number are passed off as good, so the first journal run leaves them
    // out. Of d/a.pak it keeps pieces 0 and 2, and the second run has to add 3, 5, 7 and the rest.
    // That gives the journal two seals with data records on both sides of the first.
    for (size_t piece : test::BadPieces(first))
      if (piece % 2 == 1) first.goodPieces[piece] = true;
    ASSERT_EQ(WriteJournal(Plan(first)).status, JournalWriteStatus::Sealed);
    // Made before the download and used for both the second run and the repair, so that the
    // journal covers what DownloadAll then overwrites.
    const JournalPlan plan = Plan();
    ASSERT_EQ(WriteJournal(plan).status, JournalWriteStatus::Sealed);
    DownloadAll(plan);
    ASSERT_TRUE(test::HoldsClient(install, client));
  }

  // The journal, the installation and the victim are as they were: nothing was done.
  void ExpectRefusedUntouched(const std::string& journalBytes) {
    // Taken after the caller has put the bad journal in place, so it shows only what the calls
    // below change. The journal's own bytes are compared separately.
    const auto installed = test::Snapshot(install);
    EXPECT_EQ(InspectJournal(install.string()), JournalState::Damaged);
    const ReplayResult replayed = RollBackJournal(install.string());
    EXPECT_EQ(replayed.status, ReplayStatus::Damaged);
    // The refusal blames the journal and not a file of the installation, since no file was
    // reached.
    EXPECT_EQ(replayed.failedPath, JournalPathOf(install.string()));
    EXPECT_EQ(ReadFile(test::JournalFile(install)), journalBytes);
    EXPECT_EQ(test::Snapshot(install), installed);
    EXPECT_EQ(ReadFile(victim), "victim bytes");
  }

  test::TempDir dir;
  fs::path install;
  fs::path victim;
  Client client;
};

// The order matters: DamageName uses the value as an index into its list of names, so a new spot
// must be added at the same position there and also to the instantiation below.
enum class Damage {
  HeadText,
  FolderRecord,
  FileRecord,
  DataBytesOfTheFirstRun,
  DataLengthField,
  FirstOfTwoSeals,
  DataBytesOfTheSecondRun,
  SealLandedButNotItsRecords,  // cannot be told from damage: refused, never taken as torn
};

class JournalDamageTest : public JournalSafetyTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(JournalDamageTest, IsRefusedAndNothingChanges) {
  TwoRunsAndTheRepair();
  const fs::path journal = test::JournalFile(install);
  std::string bytes = ReadFile(journal);
  const std::vector<RecordAt> records = RecordsOf(bytes);
  // Finds a record by its tag after skipping the given number of matches. The count goes down only
  // when the tag matches, so nth("FILE", 1) is the second file record, whatever records lie
  // between.
  const auto nth = [&](const std::string& tag, int skip) {
    for (const RecordAt& record : records)
      if (record.tag == tag && skip-- == 0) return record;
    ADD_FAILURE() << "no record " << tag;
    return RecordAt{};
  };
  const RecordAt firstSeal = nth("SEAL", 0);
  RecordAt secondRunData;
  // There is no break, so this ends on the last data record behind the first seal, which belongs
  // to the second run.
  for (const RecordAt& record : records)
    if (record.tag == "DATA" && record.offset > firstSeal.offset) secondRunData = record;
  // The head record occupies offset 0, so a data record found by the loop has a larger offset.
  ASSERT_GT(secondRunData.offset, 0u);
  // Flipping one bit always yields a different byte, whatever was there, and at() throws if a
  // position lies past the end of the journal.
  const auto flip = [&](size_t at) { bytes.at(at) = static_cast<char>(bytes[at] ^ 0x10); };
  size_t damaged = 0;  // the record the refusal must name
  switch (GetParam()) {
    case Damage::HeadText:
      // The head is the record at byte 0, so damaged keeps its initial value.
      flip(journal::kHeaderSize + 3);
      break;
    case Damage::FolderRecord:
      damaged = nth("FOLD", 0).offset;
      flip(damaged + journal::kHeaderSize + 4);
      break;
    case Damage::FileRecord:
      damaged = nth("FILE", 1).offset;
      flip(damaged + journal::kHeaderSize + 5);
      break;
    case Damage::DataBytesOfTheFirstRun:
      damaged = nth("DATA", 0).offset;
      flip(damaged + journal::kHeaderSize + 20);
      break;
    case Damage::DataLengthField:
      damaged = nth("DATA", 1).offset;
      // No header size is added here: the flip hits the record's header instead of its payload,
      // and the refusal must still name the start of this record.
      flip(damaged + 5);
      break;
    case Damage::FirstOfTwoSeals:
      // This seal has a whole run and another seal behind it, so a bad checksum in it cannot pass
      // for a write cut short at the end of the journal.
      damaged = firstSeal.offset;
      flip(damaged + journal::kHeaderSize + 1);
      break;
    case Damage::DataBytesOfTheSecondRun:
      damaged = secondRunData.offset;
      flip(damaged + journal::kHeaderSize + journal::kDataPrefixSize + 1);
      break;
    case Damage::SealLandedButNotItsRecords:
      // 28 is the length of a whole seal record, so this is the first byte after the first seal.
      damaged = firstSeal.offset + 28;  // the second run's first record, cut into
      // Keeps the first 10 bytes of the second run's first record and the final 28-byte seal, and
      // zeroes what lies between. This is the state left when the last seal reached the disk but
      // the records before it did not.
      std::fill(bytes.begin() + static_cast<long>(damaged + 10), bytes.end() - 28, '\0');
      break;
  }
  WriteFile(journal, bytes);

  ExpectRefusedUntouched(bytes);
  // Why and where: the damaged record, inside a part a later seal covers.
  const JournalRefusal why = RollBackJournal(install.string()).refusal;
  EXPECT_EQ(why.reason, JournalRefusal::Reason::Checksum);
  EXPECT_EQ(why.offset, static_cast<int64_t>(damaged));
  // rfind with position 0 can match only at the very start, so this checks that the sentence
  // begins with the record's offset.
  EXPECT_EQ(JournalRefusalText(why).rfind("the record at byte " + std::to_string(damaged), 0), 0u)
      << JournalRefusalText(why);
  // The client is whole again by now, yet writing must still report the damage and neither extend
  // the journal nor replace it with a new one.
  const JournalWriteResult written = WriteJournal(Plan());
  EXPECT_EQ(written.status, JournalWriteStatus::Damaged);
  EXPECT_EQ(ReadFile(journal), bytes) << "a damaged journal is left as it is";
}

std::string DamageName(const ::testing::TestParamInfo<Damage>& info) {
  constexpr const char* kNames[] = {"HeadText",
                                    "FolderRecord",
                                    "FileRecord",
                                    "DataBytesOfTheFirstRun",
                                    "DataLengthField",
                                    "FirstOfTwoSeals",
                                    "DataBytesOfTheSecondRun",
                                    "SealLandedButNotItsRecords"};
  return kNames[static_cast<int>(info.param)];
}
// Lets GoogleTest print a failing parameter by its name. The index 0 is only a filler, as
// DamageName reads nothing but the parameter.
void PrintTo(Damage damage, std::ostream* out) {
  *out << DamageName(::testing::TestParamInfo<Damage>(damage, 0));
}

INSTANTIATE_TEST_SUITE_P(Spots, JournalDamageTest,
                         ::testing::Values(Damage::HeadText, Damage::FolderRecord,
                                           Damage::FileRecord, Damage::DataBytesOfTheFirstRun,
                                           Damage::DataLengthField, Damage::FirstOfTwoSeals,
                                           Damage::DataBytesOfTheSecondRun,
                                           Damage::SealLandedButNotItsRecords),
                         DamageName);

// A journal of installDir made by hand with every checksum right: one record naming a
// path, bytes for it when it is a regular file, and a seal.
std::string PlantedJournal(const fs::path& installDir, JournalFileKind kind,
                           const std::string& path, bool asFolder) {
  // The owner is taken from the real folder, so the head matches this installation and a refusal
  // cannot come from there. The folder must exist before this is called.
  const auto owner = OwnerOf(installDir.string(), "");
  std::string bytes = journal::EncodeRecord(journal::Tag::Head, journal::HeadPayload(*owner));
  if (asFolder) {
    bytes += journal::EncodeRecord(journal::Tag::Folder, journal::FolderPayload(path));
  } else {
    JournalFileState state{path, kind, 0, 0644, {}};
    // Must equal the length of "evil" below, so that the data record fills the declared size
    // exactly.
    if (kind == JournalFileKind::Regular) state.size = 4;
    if (kind == JournalFileKind::Link) state.linkTarget = "victim";
    bytes += journal::EncodeRecord(journal::Tag::File, journal::FilePayload(0, state));
    if (kind == JournalFileKind::Regular) bytes += journal::EncodeDataRecord(0, 0, "evil");
  }
  // Covers everything written so far, and the seal also stores that length. It therefore has to be
  // computed after the last record has been added.
  const uint32_t crc = journal::Crc(0, bytes.data(), bytes.size());
  return bytes + journal::EncodeRecord(journal::Tag::Seal, journal::SealPayload(bytes.size(), crc));
}

// When asFolder is set, PlantedJournal writes a folder record and ignores kind. The refused flag
// chooses which half of the test runs.
struct PlantedCase {
  const char* name;
  JournalFileKind kind;
  std::string path;  // "@" stands for the victim's absolute path
  bool asFolder;
  bool refused;
};
void PrintTo(const PlantedCase& c, std::ostream* out) { *out << c.name; }

class JournalPlantedPathTest : public JournalSafetyTest,
                               public ::testing::WithParamInterface<PlantedCase> {};

TEST_P(JournalPlantedPathTest, OnlyPathsInsideTheInstallationAreUsed) {
  const PlantedCase& c = GetParam();
  // Left empty because an empty folder is the one a plain folder removal could delete, should the
  // planted folder record be followed.
  fs::create_directories(dir.Path() / "empty-outside");
  // Gives the "./inside.pak" case and the two sound cases a real file to aim at.
  WriteFile(install / "inside.pak", "inside bytes");
  const std::string path = c.path == "@" ? victim.string() : c.path;
  const std::string bytes = PlantedJournal(install, c.kind, path, c.asFolder);
  WriteFile(test::JournalFile(install), bytes);

  if (c.refused) {
    ExpectRefusedUntouched(bytes);
    EXPECT_TRUE(fs::is_directory(dir.Path() / "empty-outside"));
    return;
  }
  // The same journal with a plain path is sound, so the path alone was refused above.
  ASSERT_EQ(RollBackJournal(install.string()).status, ReplayStatus::Restored);
  if (c.kind == JournalFileKind::Regular) {
    EXPECT_EQ(ReadFile(install / path), "evil");
  } else {
    // Reads the link's own text without following it. Relative to the install folder, "victim"
    // does not lead to the victim file outside.
    EXPECT_EQ(fs::read_symlink(install / path), "victim");
  }
  EXPECT_EQ(ReadFile(victim), "victim bytes");
}

// Some refused paths, such as "d//a.pak" and "./inside.pak", would resolve to a place inside the
// installation, so the spelling itself is judged and not just the destination. "d/../../victim"
// starts in a real folder and leaves only with its second step up. The two sound cases show that
// the handmade journal is otherwise acceptable.
INSTANTIATE_TEST_SUITE_P(
    Paths, JournalPlantedPathTest,
    ::testing::Values(
        PlantedCase{"Parent", JournalFileKind::Regular, "../victim", false, true},
        PlantedCase{"Absolute", JournalFileKind::Regular, "@", false, true},
        PlantedCase{"ParentInside", JournalFileKind::Regular, "d/../../victim", false, true},
        PlantedCase{"EmptyPart", JournalFileKind::Regular, "d//a.pak", false, true},
        PlantedCase{"DotPart", JournalFileKind::Regular, "./inside.pak", false, true},
        PlantedCase{"Empty", JournalFileKind::Regular, "", false, true},
        PlantedCase{"TheJournalItself", JournalFileKind::Regular, "zq5backup/zq5undo.journal",
                    false, true},
        PlantedCase{"LinkOutside", JournalFileKind::Link, "../victim", false, true},
        PlantedCase{"CreatedFileOutside", JournalFileKind::Missing, "../victim", false, true},
        PlantedCase{"CreatedFolderOutside", JournalFileKind::Missing, "../empty-outside", true,
                    true},
        PlantedCase{"SoundRegular", JournalFileKind::Regular, "inside.pak", false, false},
        PlantedCase{"SoundLink", JournalFileKind::Link, "inside.pak", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Journals with every checksum right that are refused all the same, each for its reason.
TEST_F(JournalSafetyTest, SoundChecksumsStillRefusedSayWhy) {
  const JournalOwner owner = *OwnerOf(install.string(), "");
  // Adds a seal that fits the given bytes, so that a case is refused for its content and not for a
  // wrong checksum.
  const auto sealed = [](std::string bytes) {
    const uint32_t crc = journal::Crc(0, bytes.data(), bytes.size());
    return bytes +
           journal::EncodeRecord(journal::Tag::Seal, journal::SealPayload(bytes.size(), crc));
  };
  const std::string head = journal::EncodeRecord(journal::Tag::Head, journal::HeadPayload(owner));
  const JournalFileState file{"b.pak", JournalFileKind::Regular, 4, 0644, {}};
  const std::string fileRecord =
      journal::EncodeRecord(journal::Tag::File, journal::FilePayload(0, file));
  JournalOwner elsewhere = owner;
  // Only the inode differs from the true owner, which is enough for the journal to count as
  // another folder's.
  elsewhere.inode += 1;
  struct Case {
    const char* name;
    std::string bytes;
    JournalRefusal::Reason reason;
    // The start of the record at fault: 0 when it is the head, head.size() for the seal that
    // follows it, and past the first file record for the repeated path.
    int64_t offset;
    std::string text;  // a part of the sentence
  } cases[] = {
      {"an older format",
       sealed(journal::EncodeRecord(journal::Tag::Head, "mendwell undo journal 1")),
       JournalRefusal::Reason::UnsupportedVersion, 0, "format version 1"},
      {"no journal at all", sealed(journal::EncodeRecord(journal::Tag::Head, "some other file")),
       JournalRefusal::Reason::NotAJournal, 0, "no undo journal"},
      {"one path twice",
       sealed(head + fileRecord +
              journal::EncodeRecord(journal::Tag::File, journal::FilePayload(1, file))),
       JournalRefusal::Reason::BrokenRule, static_cast<int64_t>(head.size() + fileRecord.size()),
       "is damaged: a file record breaks a rule"},
      {"a seal of other bytes",
       head + journal::EncodeRecord(journal::Tag::Seal, journal::SealPayload(head.size(), 12345)),
       JournalRefusal::Reason::TornSeal, static_cast<int64_t>(head.size()), "is a torn seal"},
      {"another folder's",
       sealed(journal::EncodeRecord(journal::Tag::Head, journal::HeadPayload(elsewhere))),
       JournalRefusal::Reason::Foreign, 0, "written for another installation folder"},
  };
  fs::create_directories(install / kBackupFolderName);
  // Taken before a journal exists and still expected to match with one in place, so the comparison
  // relies on Snapshot leaving the journal out. That is why its bytes are checked on their own.
  const auto installed = test::Snapshot(install);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(test::JournalFile(install), c.bytes);
    const ReplayResult replayed = RollBackJournal(install.string());
    EXPECT_EQ(replayed.status, c.reason == JournalRefusal::Reason::Foreign ? ReplayStatus::Foreign
                                                                           : ReplayStatus::Damaged);
    EXPECT_EQ(replayed.refusal.reason, c.reason);
    EXPECT_EQ(replayed.refusal.offset, c.offset);
    EXPECT_NE(JournalRefusalText(replayed.refusal).find(c.text), std::string::npos)
        << JournalRefusalText(replayed.refusal);
    // Tried after the rollback on the same journal: writing must judge it the same way, with
    // Foreign kept apart from Damaged. The next case then simply overwrites the file.
    EXPECT_EQ(WriteJournal(Plan()).status, c.reason == JournalRefusal::Reason::Foreign
                                               ? JournalWriteStatus::Foreign
                                               : JournalWriteStatus::Damaged);
    EXPECT_EQ(ReadFile(test::JournalFile(install)), c.bytes);
    EXPECT_EQ(test::Snapshot(install), installed);
  }
}

// The same installation under another metainfo: a repair refuses the journal (it was kept
// for another client version), a rollback, which knows no metainfo, still takes it.
TEST_F(JournalSafetyTest, ARepairRefusesTheJournalOfAnotherMetainfo) {
  JournalPlan first = Plan();
  first.infoHash = std::string(40, 'a');
  ASSERT_EQ(WriteJournal(first).status, JournalWriteStatus::Sealed);
  const auto before = test::Snapshot(install);
  JournalPlan second = Plan();
  second.infoHash = std::string(40, 'b');
  // Both plans come from the same unchanged installation, so the info-hash is the only thing that
  // can set them apart.
  const JournalWriteResult written = WriteJournal(second);
  EXPECT_EQ(written.status, JournalWriteStatus::Foreign);
  EXPECT_NE(JournalRefusalText(written.refusal)
                .find("written for another metainfo (info-hash " + first.infoHash +
                      "; this repair's: " + second.infoHash + ")"),
            std::string::npos)
      << JournalRefusalText(written.refusal);
  EXPECT_EQ(test::Snapshot(install), before);
  EXPECT_EQ(WriteJournal(first).status, JournalWriteStatus::Sealed);  // its own is extended
  EXPECT_EQ(RollBackJournal(install.string()).status, ReplayStatus::Restored);
}

TEST_F(JournalSafetyTest, ABackupFolderThatIsALinkIsRefused) {
  const fs::path elsewhere = dir.Path() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directories(install);
  // A relative link target is resolved from the folder holding the link, here the installation, so
  // this leads to the elsewhere folder beside it.
  fs::create_directory_symlink("../elsewhere", install / kBackupFolderName);
  const auto before = test::Snapshot(install);

  const JournalWriteResult written = WriteJournal(Plan());
  // The same link is reported as Refused when writing and as Damaged when inspecting or rolling
  // back.
  EXPECT_EQ(written.status, JournalWriteStatus::Refused);
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_EQ(InspectJournal(install.string()), JournalState::Damaged);
  EXPECT_EQ(RollBackJournal(install.string()).status, ReplayStatus::Damaged);
  EXPECT_FALSE(DeleteJournal(install.string()));

  // A sound journal of this very installation behind the link is refused all the same.
  fs::remove(install / kBackupFolderName);
  const JournalPlan plan = Plan();
  ASSERT_EQ(WriteJournal(plan).status, JournalWriteStatus::Sealed);
  DownloadAll(plan);
  // Still empty, as checked above, so a plain remove succeeds and frees the name for the real
  // backup folder, which is moved there with its sealed journal.
  fs::remove(elsewhere);
  fs::rename(install / kBackupFolderName, elsewhere);
  fs::create_directory_symlink("../elsewhere", install / kBackupFolderName);
  const auto repaired = test::Snapshot(install);
  const std::string journal = ReadFile(elsewhere / kJournalFileName);
  EXPECT_EQ(RollBackJournal(install.string()).status, ReplayStatus::Damaged);
  EXPECT_EQ(test::Snapshot(install), repaired);
  EXPECT_EQ(ReadFile(elsewhere / kJournalFileName), journal);
  // The files now differ from the damaged state at the start, so a rollback through the link would
  // have shown up in the comparison above.
  EXPECT_NE(test::Snapshot(install), before);
}

TEST_F(JournalSafetyTest, AJournalNameThatIsALinkIsRefused) {
  const fs::path outsideFile = dir.Path() / "outside.journal";
  fs::create_directories(install / kBackupFolderName);
  const fs::path journal = test::JournalFile(install);
  // A link to nowhere: nothing is created at its target.
  fs::create_symlink(outsideFile, journal);
  EXPECT_EQ(WriteJournal(Plan()).status, JournalWriteStatus::Refused);
  // Opening a dangling link for creation would normally create the file it points to, so the
  // target is checked and not the link.
  EXPECT_FALSE(fs::exists(outsideFile));
  EXPECT_EQ(InspectJournal(install.string()), JournalState::Damaged);

  // A link to a sound journal of this installation: refused, and the file stays as it is.
  fs::remove(journal);
  const JournalPlan plan = Plan();
  ASSERT_EQ(WriteJournal(plan).status, JournalWriteStatus::Sealed);
  DownloadAll(plan);
  // Moves the sealed journal out unchanged. Its content still belongs to this installation, which
  // leaves the link as the only ground for refusing it.
  fs::rename(journal, outsideFile);
  fs::create_symlink(outsideFile, journal);
  const std::string outsideBytes = ReadFile(outsideFile);
  const auto repaired = test::Snapshot(install);
  EXPECT_EQ(WriteJournal(Plan()).status, JournalWriteStatus::Refused);
  EXPECT_EQ(InspectJournal(install.string()), JournalState::Damaged);
  EXPECT_EQ(RollBackJournal(install.string()).status, ReplayStatus::Damaged);
  EXPECT_EQ(ReadFile(outsideFile), outsideBytes);
  EXPECT_EQ(test::Snapshot(install), repaired);
  // The link must also not have been swapped for a regular file.
  EXPECT_TRUE(fs::is_symlink(journal));
}

TEST_F(JournalSafetyTest, ABackupFolderNameTakenByAFileIsRefused) {
  WriteFile(install / kBackupFolderName, "a file");
  const JournalWriteResult written = WriteJournal(Plan());
  EXPECT_EQ(written.status, JournalWriteStatus::Refused);
  // The failure names the occupied folder path and not the journal that would have gone inside it.
  EXPECT_EQ(written.failedPath, (install / kBackupFolderName).string());
  EXPECT_EQ(ReadFile(install / kBackupFolderName), "a file");
}

// Space available to ordinary users, in bytes, or 0 when the file system cannot be queried. The
// block count is widened first so that the product is computed in 64 bits.
uint64_t FreeBytes(const fs::path& folder) {
  struct statvfs st {};
  return ::statvfs(folder.c_str(), &st) == 0 ? uint64_t{st.f_bavail} * st.f_frsize : 0;
}

// The installation on a small disk of its own, with two files that are damaged in every
// piece: their journal does not fit beside them.
class JournalFullDiskTest : public JournalSafetyTest {
 protected:
  // Replaces the base set-up instead of extending it, because the installation has to lie on the
  // mounted disk while the victim stays outside it. The two files take 600 KiB of the 1 MiB, which
  // leaves at most 424 KiB for a journal that needs 600 KiB of old data.
  void SetUp() override {
    disk = std::make_unique<test::SmallDisk>(dir.Path() / "disk", "1m");
    if (!disk->Mounted()) GTEST_SKIP() << "this process may not mount a tmpfs (needs root)";
    install = dir.Path() / "disk/game";
    victim = dir.Path() / "victim";
    WriteFile(victim, "victim bytes");
    client = {{"one.pak", PatternBytes(300 * 1024, 1)}, {"two.pak", PatternBytes(300 * 1024, 2)}};
    test::LayOut(install, client);
    for (const char* name : {"one.pak", "two.pak"})
      for (size_t at = 0; at < 300 * 1024; at += kPieceLength) test::FlipByte(install / name, at);
  }
  // Lets go of the disk before the base class removes the temporary folder that holds its mount
  // point.
  void TearDown() override { disk.reset(); }

  std::unique_ptr<test::SmallDisk> disk;
};

TEST_F(JournalFullDiskTest, FailsNamingAFileAndLeavesNoJournal) {
  const auto before = test::Snapshot(install);
  const uint64_t freeBefore = FreeBytes(install);
  const JournalWriteResult written = WriteJournal(Plan());
  EXPECT_EQ(written.status, JournalWriteStatus::Failed);
  // Either file may be the one being copied when space runs out, so the test does not depend on
  // the order.
  EXPECT_TRUE(written.failedPath == (install / "one.pak").string() ||
              written.failedPath == (install / "two.pak").string())
      << written.failedPath;
  EXPECT_EQ(test::Snapshot(install), before);
  EXPECT_EQ(InspectJournal(install.string()), JournalState::None);
  // Allows 64 KiB of difference, far less than the several hundred KiB a partly written journal
  // would still occupy.
  EXPECT_GE(FreeBytes(install) + 64 * 1024, freeBefore) << "the space taken is given back";
}

TEST_F(JournalFullDiskTest, FailsAndKeepsTheSealedJournalOfAnEarlierRun) {
  // An earlier run kept a few bytes of one.pak.
  CheckVerdict small = Verdict();
  // Only pieces 0 and 1 stay bad, so the first run keeps 2 KiB of old data and fits easily. The
  // later run has to add the other 598 pieces, which do not fit.
  for (size_t piece = 2; piece < small.goodPieces.size(); ++piece) small.goodPieces[piece] = true;
  ASSERT_EQ(WriteJournal(Plan(small)).status, JournalWriteStatus::Sealed);
  const std::string sealed = ReadFile(test::JournalFile(install));
  const auto before = test::Snapshot(install);

  const JournalWriteResult written = WriteJournal(Plan());
  EXPECT_EQ(written.status, JournalWriteStatus::Failed);
  EXPECT_FALSE(written.failedPath.empty());
  // The failed run may have appended records before the disk filled up. The file must be back to
  // exactly the bytes of the earlier seal, or that run could no longer be undone.
  EXPECT_EQ(ReadFile(test::JournalFile(install)), sealed);
  EXPECT_EQ(InspectJournal(install.string()), JournalState::Sealed);
  EXPECT_EQ(test::Snapshot(install), before);
}

}  // namespace
}  // namespace mendwell
