// The repair's plan from a check's verdict: the bytes it downloads and keeps, the space its
// rule needs against what the volume has, whether it could start, and its one line.
#include "repair/report/RepairPlan.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "InstalledFileFixture.h"
#include "repair/report/CheckReport.h"
#include "support/TempDir.h"

namespace mendwell {
namespace {

constexpr uint64_t kMinimum = 629145600;  // 600 MiB

// Three files in 16-byte pieces: "a" [0,40) right but read-only, "dir/b" [40,70) missing,
// "c" [70,96) corrupted in its last piece. Pieces 2 to 5 are bad: 64 bytes of the files lie
// in them, of which a's 8 and c's 26 exist and go to the journal; b's 30 are added.
CheckVerdict Verdict(const std::string& install) {
  CheckVerdict verdict;
  verdict.pieceLength = 16;
  verdict.totalSize = 96;
  verdict.goodPieces = {true, true, false, false, false, false};
  verdict.files = {test::RightFile("a", 0, 40), test::RightFile("dir/b", 40, 30),
                   test::RightFile("c", 70, 26)};
  verdict.files[0].attributes = {0444};
  verdict.files[1].kind = InstalledFile::Kind::Missing;
  verdict.files[1].sizeOnDisk = 0;
  return verdict;
}

TEST(RepairPlan, FiguresAndWhetherTheRepairCouldStart) {
  test::TempDir dir;
  const CheckVerdict verdict = Verdict(dir.Str());
  const JournalPlan journal = MakeJournalPlan(dir.Str(), verdict, {dir.Join("a")});
  struct Case {
    uint64_t freeSpace;
    PlanRefusal refusal;
    const char* ending;
  } cases[] = {
      {kMinimum + 1, PlanRefusal::None, "629145601字节（600 MiB）；可以开始修复"},
      {kMinimum, PlanRefusal::NoSpace, "629145600字节（600 MiB）；可用空间不足，无法开始修复"},
      {0, PlanRefusal::NoSpace, "0字节（0 MiB）；可用空间不足，无法开始修复"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.freeSpace);
    const RepairPlan plan = MakeRepairPlan(verdict, journal, c.freeSpace);
    EXPECT_EQ(plan.downloadBytes, 64);
    EXPECT_EQ(plan.downloadBytes, MakeCheckReport(verdict).badBytes);
    EXPECT_EQ(plan.journalBytes, 34);
    EXPECT_EQ(plan.neededSpace, kMinimum);
    EXPECT_EQ(plan.freeSpace, c.freeSpace);
    EXPECT_EQ(plan.refusal, c.refusal);
    EXPECT_EQ(plan.CanStart(), c.refusal == PlanRefusal::None);
    EXPECT_EQ(RepairPlanText(plan),
              std::string("修复计划：下载64字节（0 MiB），撤销日志保存34字节（0 MiB）；需要可用空间"
                          "629145600字节（600 MiB），磁盘上可用") +
                  c.ending);
  }
}

// A folder where a file must be stops the repair whatever the space; above the minimum
// the needed space is three times the journal and the added bytes, plus three.
TEST(RepairPlan, APathThatIsNoFileStopsItAndLargeFiguresStayExact) {
  test::TempDir dir;
  CheckVerdict verdict = Verdict(dir.Str());
  verdict.files[2].kind = InstalledFile::Kind::Other;
  verdict.files[2].sizeOnDisk = 0;
  const RepairPlan blocked =
      MakeRepairPlan(verdict, MakeJournalPlan(dir.Str(), verdict, {}), uint64_t{1} << 50);
  EXPECT_EQ(blocked.refusal, PlanRefusal::NotAFile);
  EXPECT_FALSE(blocked.CanStart());
  EXPECT_TRUE(
      RepairPlanText(blocked).ends_with("；有文件的位置被文件夹或其他非文件占用，无法开始修复"))
      << RepairPlanText(blocked);

  CheckVerdict big;
  big.pieceLength = 16 << 20;
  big.totalSize = int64_t{1} << 30;
  big.goodPieces.assign(64, false);
  InstalledFile missing;
  missing.relativePath = "big.pak";
  missing.expectedSize = big.totalSize;
  big.files = {missing};
  const RepairPlan plan = MakeRepairPlan(big, MakeJournalPlan(dir.Str(), big, {}), 5000000000);
  EXPECT_EQ(plan.downloadBytes, int64_t{1} << 30);
  EXPECT_EQ(plan.journalBytes, 0);
  EXPECT_EQ(plan.neededSpace, 3 * ((uint64_t{1} << 30) + 1));
  EXPECT_TRUE(plan.CanStart());
  EXPECT_EQ(RepairPlanText(plan),
            "修复计划：下载1073741824字节（1024 MiB），撤销日志保存0字节（0 MiB）；需要可用空间"
            "3221225475字节（3072 MiB），磁盘上可用5000000000字节（4768 MiB）；可以开始修复");
}

// --check-only plans without listing the read-only files: they add no bytes to the
// journal, so the figures are the repair's.
TEST(RepairPlan, ReadOnlyFilesChangeNoFigure) {
  test::TempDir dir;
  test::WriteFile(dir.Path() / "loose.txt", "a file outside the torrent");
  const CheckVerdict verdict = Verdict(dir.Str());
  const JournalPlan listed =
      MakeJournalPlan(dir.Str(), verdict, {dir.Join("a"), dir.Join("c"), dir.Join("loose.txt")});
  const JournalPlan unlisted = MakeJournalPlan(dir.Str(), verdict, {});
  EXPECT_GT(listed.files.size(), unlisted.files.size());
  EXPECT_EQ(listed.journalBytes, unlisted.journalBytes);
  EXPECT_EQ(listed.downloadAddedBytes, unlisted.downloadAddedBytes);
  EXPECT_EQ(NeededJournalSpace(listed), NeededJournalSpace(unlisted));
  EXPECT_EQ(RepairPlanText(MakeRepairPlan(verdict, listed, 7)),
            RepairPlanText(MakeRepairPlan(verdict, unlisted, 7)));
}

}  // namespace
}  // namespace mendwell
