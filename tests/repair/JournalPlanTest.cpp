/*
 * Checks what MakeJournalPlan decides to save before a repair, without writing a journal. Verdicts
 * are built by hand and passed in with a folder and a list of read-only paths, and the plan's
 * ranges, kinds, folders and totals are compared with expected values. A table alters the middle
 * one of three files, and a random run compares the plan with a byte-by-byte model. Ranges are
 * relative to their own file, while pieces count through all files laid end to end.
 */
#include "repair/journal/JournalPlan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "InstalledFileFixture.h"
#include "support/TempDir.h"
#include "support/Links.h"

namespace mendwell {
namespace {

namespace fs = std::filesystem;
using Ranges = std::vector<ByteRange>;

// Three files in 16-byte pieces: "a" [0,40), "dir/b" [40,70), "c" [70,96); b lies in
// pieces 2, 3 and 4. Each case changes b and chooses the bad pieces.
struct PlanCase {
  const char* name;
  InstalledFile::Kind kind;
  int64_t sizeOnDisk;
  uint32_t mode;
  // Indices from 0 to 5. They do not follow from b's kind or size, so a case that shortens or
  // removes b has to name pieces 2, 3 and 4 itself.
  std::set<size_t> badPieces;
  bool readOnly;
  // Expected: the ranges of every planned file (a file left out is not planned), b's
  // kind and bytes the download adds, and the folders it creates.
  std::map<std::string, Ranges> ranges;
  JournalFileKind bKind;
  int64_t bAdds;
  std::vector<std::string> createdFolders;
};

void PrintTo(const PlanCase& c, std::ostream* out) { *out << c.name; }

CheckVerdict ThreeFiles(const std::string& install, const PlanCase& c) {
  CheckVerdict verdict;
  verdict.pieceLength = 16;
  verdict.totalSize = 96;
  for (size_t piece = 0; piece < 6; ++piece)
    verdict.goodPieces.push_back(!c.badPieces.count(piece));
  verdict.files = {test::RightFile("a", 0, 40), test::RightFile("dir/b", 40, 30),
                   test::RightFile("c", 70, 26)};
  InstalledFile& b = verdict.files[1];
  b.kind = c.kind;
  b.sizeOnDisk = c.kind == InstalledFile::Kind::Regular ? c.sizeOnDisk : 0;
  b.attributes = {c.mode};
  if (c.kind == InstalledFile::Kind::Link) b.linkTarget = "elsewhere";
  return verdict;
}

class JournalPlanCaseTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(JournalPlanCaseTest, PlansTheBytesTheRepairCanChange) {
  const PlanCase& c = GetParam();
  test::TempDir dir;
  // The folder of b exists unless b is missing with it.
  if (c.createdFolders.empty()) fs::create_directories(dir.Path() / "dir");
  const std::vector<std::string> readOnly =
      c.readOnly ? std::vector<std::string>{dir.Join("dir/b")} : std::vector<std::string>{};

  const JournalPlan plan = MakeJournalPlan(dir.Str(), ThreeFiles(dir.Str(), c), readOnly);

  std::map<std::string, Ranges> planned;
  // Both sums come from the plan's own files, so the checks at the end prove that the totals agree
  // with the parts; the parts themselves are held against the case.
  int64_t journalBytes = 0;
  int64_t adds = 0;
  for (const PlannedFile& file : plan.files) {
    planned[file.before.relativePath] = file.ranges;
    for (const ByteRange& range : file.ranges) journalBytes += range.length;
    adds += file.downloadAdds;
    if (file.before.relativePath != "dir/b") continue;
    EXPECT_EQ(file.before.kind, c.bKind);
    EXPECT_EQ(file.downloadAdds, c.bAdds);
    if (c.bKind == JournalFileKind::Regular) {
      EXPECT_EQ(file.before.size, c.sizeOnDisk);
      EXPECT_EQ(file.before.attributes, FileAttributes{c.mode});
    }
    if (c.bKind == JournalFileKind::Link) {
      EXPECT_EQ(file.before.linkTarget, "elsewhere");
    }
  }
  EXPECT_EQ(planned, c.ranges);
  EXPECT_EQ(plan.createdFolders, c.createdFolders);
  EXPECT_EQ(plan.journalBytes, journalBytes);
  EXPECT_EQ(plan.downloadAddedBytes, adds);
}

using Kind = InstalledFile::Kind;
using JK = JournalFileKind;

// A range is the piece's bounds less the file's offset. Corrupted: piece 3 is [48, 64), less 40
// gives {8, 16}. Short: pieces 2 to 4 cover [32, 80), which is the last 8 bytes of a, the 10 bytes
// b still has and the first 10 of c; the download adds 30 - 10 = 20. OverLongWithABadPiece keeps
// [8, 24) and the tail [30, 50) apart because good bytes lie between, but with piece 4 bad, [24,
// 30) meets the tail and both become {24, 26}.
INSTANTIATE_TEST_SUITE_P(
    Cases, JournalPlanCaseTest,
    ::testing::Values(
        PlanCase{"Intact", Kind::Regular, 30, 0644, {}, false, {}, JK::Regular, 0, {}},
        PlanCase{"Corrupted",
                 Kind::Regular,
                 30,
                 0644,
                 {3},
                 false,
                 {{"dir/b", {{8, 16}}}},
                 JK::Regular,
                 0,
                 {}},
        PlanCase{"PieceSpanningTwoFiles",
                 Kind::Regular,
                 30,
                 0644,
                 {2},
                 false,
                 {{"a", {{32, 8}}}, {"dir/b", {{0, 8}}}},
                 JK::Regular,
                 0,
                 {}},
        PlanCase{"Short",
                 Kind::Regular,
                 10,
                 0644,
                 {2, 3, 4},
                 false,
                 {{"a", {{32, 8}}}, {"dir/b", {{0, 10}}}, {"c", {{0, 10}}}},
                 JK::Regular,
                 20,
                 {}},
        PlanCase{"ZeroBytes",
                 Kind::Regular,
                 0,
                 0644,
                 {2, 3, 4},
                 false,
                 {{"a", {{32, 8}}}, {"dir/b", {}}, {"c", {{0, 10}}}},
                 JK::Regular,
                 30,
                 {}},
        PlanCase{"MissingInAMissingFolder",
                 Kind::Missing,
                 0,
                 0,
                 {2, 3, 4},
                 false,
                 {{"a", {{32, 8}}}, {"dir/b", {}}, {"c", {{0, 10}}}},
                 JK::Missing,
                 30,
                 {"dir"}},
        PlanCase{"OverLongTailOnly",
                 Kind::Regular,
                 50,
                 0644,
                 {},
                 false,
                 {{"dir/b", {{30, 20}}}},
                 JK::Regular,
                 0,
                 {}},
        PlanCase{"OverLongWithABadPiece",
                 Kind::Regular,
                 50,
                 0644,
                 {3},
                 false,
                 {{"dir/b", {{8, 16}, {30, 20}}}},
                 JK::Regular,
                 0,
                 {}},
        PlanCase{"OverLongWithItsLastPieceBad",
                 Kind::Regular,
                 50,
                 0644,
                 {4},
                 false,
                 {{"dir/b", {{24, 26}}}, {"c", {{0, 10}}}},
                 JK::Regular,
                 0,
                 {}},
        PlanCase{"Link",
                 Kind::Link,
                 0,
                 0777,
                 {2, 3, 4},
                 false,
                 {{"a", {{32, 8}}}, {"dir/b", {}}, {"c", {{0, 10}}}},
                 JK::Link,
                 30,
                 {}},
        PlanCase{"ReadOnlyIntact",
                 Kind::Regular,
                 30,
                 0444,
                 {},
                 true,
                 {{"dir/b", {}}},
                 JK::Regular,
                 0,
                 {}},
        PlanCase{"ReadOnlyCorrupted",
                 Kind::Regular,
                 30,
                 0440,
                 {3},
                 true,
                 {{"dir/b", {{8, 16}}}},
                 JK::Regular,
                 0,
                 {}},
        PlanCase{"FolderInAFilesPlaceIsLeftOut",
                 Kind::Other,
                 0,
                 0,
                 {2, 3, 4},
                 false,
                 {{"a", {{32, 8}}}, {"c", {{0, 10}}}},
                 JK::Regular,
                 0,
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

// With an empty verdict, the read-only list is the only source of files. What is planned from it
// carries no ranges, because such a file has its mode changed and not its bytes.
TEST(JournalPlanTest, ReadOnlyFilesOutsideTheTorrentKeepTheirMode) {
  SKIP_WITHOUT_SYMBOLIC_LINKS();
  test::TempDir dir;
  test::WriteFile(dir.Path() / "user/notes.txt", "notes!!");
  fs::permissions(dir.Path() / "user/notes.txt", fs::perms::owner_read);
  // The target is relative to the link's own folder, so this points at a real file and is turned
  // down for being a link, not for being broken.
  fs::create_symlink("notes.txt", dir.Path() / "user/link.txt");
  const std::vector<std::string> readOnly = {dir.Join("user/notes.txt"), dir.Join("user/notes.txt"),
                                             dir.Join("user/link.txt"), "/etc/passwd",
                                             dir.Join("user/../user/notes.txt")};

  const JournalPlan plan = MakeJournalPlan(dir.Str(), CheckVerdict{}, readOnly);

  ASSERT_EQ(plan.files.size(), 1u);  // once; no link, nothing outside, no ".." path
  const JournalFileState& notes = plan.files[0].before;
  EXPECT_EQ(notes.relativePath, "user/notes.txt");
  EXPECT_EQ(notes.kind, JournalFileKind::Regular);
  EXPECT_EQ(notes.size, 7);
  EXPECT_EQ(notes.attributes, FileAttributes{0400});
  EXPECT_TRUE(plan.files[0].ranges.empty());
}

// The expected order follows the files, not the alphabet: f1 needs x/y and then x/y/z, f2 and f3
// find their folders listed already, f4 lies in x, which exists, and f5 adds w. With parents
// first, the folders can be created from the front one by one.
TEST(JournalPlanTest, MissingFoldersComeParentsFirstAndOnce) {
  test::TempDir dir;
  fs::create_directories(dir.Path() / "x");
  CheckVerdict verdict;
  verdict.pieceLength = 16;
  for (const char* path : {"x/y/z/f1", "x/y/f2", "x/y/z/f3", "x/f4", "w/f5"}) {
    InstalledFile file;
    file.relativePath = path;
    file.kind = InstalledFile::Kind::Missing;
    verdict.files.push_back(file);
  }
  const JournalPlan plan = MakeJournalPlan(dir.Str(), verdict, {});
  EXPECT_EQ(plan.createdFolders, (std::vector<std::string>{"x/y", "x/y/z", "w"}));
  EXPECT_EQ(plan.files.size(), 5u);
}

// Random verdicts: the plan keeps every existing byte of every bad piece and every tail,
// and nothing more.
TEST(JournalPlanTest, RangesAreExactlyTheExistingBadBytesAndTails) {
  // The fixed seed gives the same verdicts on each run, so the round number in a failure message
  // is enough to find the case again.
  std::mt19937 random(20240611);
  for (int round = 0; round < 300; ++round) {
    CheckVerdict verdict;
    verdict.pieceLength = 1 + static_cast<int64_t>(random() % 64);
    const int files = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < files; ++i) {
      InstalledFile file;
      file.relativePath = "f" + std::to_string(i);
      file.offset = verdict.totalSize;
      file.expectedSize = random() % 4 == 0 ? 0 : static_cast<int64_t>(random() % 200);
      file.kind = random() % 5 == 0 ? InstalledFile::Kind::Missing : InstalledFile::Kind::Regular;
      if (file.kind == InstalledFile::Kind::Regular)
        file.sizeOnDisk = static_cast<int64_t>(random() % 260);
      file.attributes = {0644};
      verdict.totalSize += file.expectedSize;
      verdict.files.push_back(file);
    }
    // Rounds up so that a partly filled last piece counts: 100 bytes in pieces of 64 give (100 +
    // 63) / 64 = 2. A total of 0 gives no pieces.
    const size_t pieces =
        static_cast<size_t>((verdict.totalSize + verdict.pieceLength - 1) / verdict.pieceLength);
    for (size_t piece = 0; piece < pieces; ++piece) verdict.goodPieces.push_back(random() % 3 != 0);

    // No such folder is expected to exist, so the kinds and sizes of these files have to come from
    // the verdict and not from the disk.
    const JournalPlan plan = MakeJournalPlan("/nonexistent-install", verdict, {});

    // An upper bound for the journal: bad pieces are counted whole, even where their bytes no
    // longer exist on disk, which is why the round ends with an at-most check and not an equality.
    int64_t badBytesAndTails = 0;
    for (size_t piece = 0; piece < pieces; ++piece)
      if (!verdict.goodPieces[piece])
        badBytesAndTails += verdict.PieceEnd(piece) - verdict.PieceStart(piece);
    std::map<std::string, const PlannedFile*> planned;
    for (const PlannedFile& file : plan.files) planned[file.before.relativePath] = &file;
    for (const InstalledFile& file : verdict.files) {
      badBytesAndTails += std::max<int64_t>(0, file.sizeOnDisk - file.expectedSize);
      // The bytes the plan must keep, one flag per byte that exists now.
      std::vector<bool> wanted(static_cast<size_t>(file.sizeOnDisk), false);
      for (int64_t at = 0; at < file.sizeOnDisk; ++at) {
        const bool tail = at >= file.expectedSize;
        // The tail test has to come first. A byte past the expected size belongs to no piece, and
        // its index would hit the next file's piece or run past the last flag; below the expected
        // size the index stays in range.
        wanted[at] = tail || !verdict.goodPieces[(file.offset + at) / verdict.pieceLength];
      }
      std::vector<bool> kept(wanted.size(), false);
      const auto it = planned.find(file.relativePath);
      if (it != planned.end()) {
        // Starting at -1 lets the first range begin at 0. After that an offset must exceed the
        // previous end, so [0, 8) followed by [8, 16) fails: touching ranges have to arrive
        // merged.
        int64_t lastEnd = -1;
        for (const ByteRange& range : it->second->ranges) {
          ASSERT_GT(range.length, 0);
          ASSERT_GT(range.offset, lastEnd) << "sorted, disjoint, not touching";
          ASSERT_LE(range.End(), file.sizeOnDisk);
          lastEnd = range.End();
          for (int64_t at = range.offset; at < range.End(); ++at) kept[at] = true;
        }
      }
      EXPECT_EQ(kept, wanted) << "round " << round << " file " << file.relativePath;
      // A file can need planning with no byte to keep: a missing one has to be made, and a short
      // one grows even if its remaining bytes are good. The check runs one way, so an unchanged
      // file that is planned anyway is not reported.
      const bool changes = file.kind == InstalledFile::Kind::Missing ||
                           file.sizeOnDisk != file.expectedSize ||
                           std::find(wanted.begin(), wanted.end(), true) != wanted.end();
      if (changes) {
        EXPECT_NE(it, planned.end()) << "round " << round;
      }
    }
    EXPECT_LE(plan.journalBytes, badBytesAndTails);
  }
}

// The expected values follow 3 × (1 + journal + added), raised to 600 MiB when smaller. Both
// inputs weigh the same: 209715200 of either gives 3 × 209715201 = 629145603, just above the
// floor, and 300000000 + 100000000 gives 3 × 400000001.
TEST(JournalPlanTest, NeededSpaceIsThreeTimesTheJournalAndTheAddedBytesAtLeast600MiB) {
  struct Case {
    int64_t journalBytes;
    int64_t addedBytes;
    uint64_t needed;
  };
  for (const Case& c : {Case{0, 0, 629145600}, Case{100, 50, 629145600},
                        Case{209715199, 0, 629145600},  // 3 × (1 + J) is exactly 600 MiB
                        Case{209715200, 0, 629145603}, Case{0, 209715200, 629145603},
                        Case{300000000, 100000000, 1200000003}}) {
    JournalPlan plan;
    plan.journalBytes = c.journalBytes;
    plan.downloadAddedBytes = c.addedBytes;
    EXPECT_EQ(NeededJournalSpace(plan), c.needed) << c.journalBytes << " + " << c.addedBytes;
  }
}

}  // namespace
}  // namespace mendwell
