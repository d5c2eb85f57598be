// The rules of the check report on hand-made verdicts: which kind each file gets, how many
// of its bytes lie in bad pieces, and when the installation matches.
#include "repair/report/CheckReport.h"

#include <gtest/gtest.h>

#include <functional>

namespace mendwell {
namespace {

using Kind = InstalledFile::Kind;

// Pieces of 10 bytes; files in torrent order (not path order):
//   game.bin       [0, 15)   pieces 0, 1
//   data/x.pak     [15, 30)  pieces 1, 2
//   bin/y.dll      [30, 40)  piece 3
//   data/empty.dat [40, 40)  no piece
CheckVerdict IntactVerdict() {
  CheckVerdict verdict;
  verdict.pieceLength = 10;
  verdict.totalSize = 40;
  // The 40 bytes make four pieces of 10. Nothing recomputes these flags from the file entries, so
  // a case that changes a file must also clear the flags of the pieces it spoils.
  verdict.goodPieces.assign(4, true);
  auto file = [](const char* path, int64_t offset, int64_t size) {
    InstalledFile f;
    f.relativePath = path;
    f.offset = offset;
    f.expectedSize = size;
    f.kind = Kind::Regular;
    f.sizeOnDisk = size;
    f.attributes = {0644};
    return f;
  };
  // The offsets run on without gaps, so a piece can span two files: piece 1 covers [10, 20), the
  // last 5 bytes of game.bin and the first 5 of data/x.pak.
  verdict.files = {file("game.bin", 0, 15), file("data/x.pak", 15, 15), file("bin/y.dll", 30, 10),
                   file("data/empty.dat", 40, 0)};
  return verdict;
}

// The reference points into verdict.files and holds only while that vector is not resized. An
// unknown path throws, so a mistyped name cannot pass as a case without damage.
InstalledFile& File(CheckVerdict& verdict, const std::string& path) {
  for (InstalledFile& f : verdict.files)
    if (f.relativePath == path) return f;
  throw std::logic_error("no file " + path);
}

// What one reported file must show. badBytes is the overlap of the file's expected range with bad
// pieces, while size is the length found on disk, 0 where no regular file stands.
struct Expected {
  std::string path;
  FileProblem problem;
  FoundAtPath found;
  int64_t badBytes;
  int64_t size;
};

struct Case {
  const char* name;
  std::function<void(CheckVerdict&)> damage;
  // Compared by index, so the order counts: data/x.pak comes before game.bin although the torrent
  // lists them the other way round.
  std::vector<Expected> problems;  // ascending path
  bool matches;
};

const Case kCases[] = {
    {"intact, one file read-only: read-only is no damage",
     [](CheckVerdict& v) { File(v, "game.bin").attributes = {0444}; },
     {},
     true},
    {"a bad piece across a file boundary: both files hold bytes of it",
     [](CheckVerdict& v) { v.goodPieces[1] = false; },
     {{"data/x.pak", FileProblem::Damaged, FoundAtPath::File, 5, 15},
      {"game.bin", FileProblem::Damaged, FoundAtPath::File, 5, 15}},
     false},
    {"a missing file of 0 bytes: every piece right, yet no match",
     [](CheckVerdict& v) {
       // A file of 0 bytes overlaps no piece, so all four flags stay true and only the kind can
       // reveal the loss.
       File(v, "data/empty.dat").kind = Kind::Missing;
       File(v, "data/empty.dat").sizeOnDisk = 0;
     },
     {{"data/empty.dat", FileProblem::Missing, FoundAtPath::Nothing, 0, 0}},
     false},
    {"over-long with its bytes right, and over-long with a bad piece",
     [](CheckVerdict& v) {
       // Two bytes beyond the expected 10. With piece 3 bad as well, the file is still reported
       // once, as over-long, and its 10 bad bytes leave out the excess.
       File(v, "bin/y.dll").sizeOnDisk = 12;
       File(v, "data/empty.dat").sizeOnDisk = 3;
       v.goodPieces[3] = false;
     },
     {{"bin/y.dll", FileProblem::OverLong, FoundAtPath::File, 10, 12},
      {"data/empty.dat", FileProblem::OverLong, FoundAtPath::File, 0, 3}},
     false},
    {"short: the missing tail lies in bad pieces",
     [](CheckVerdict& v) {
       // The 7 bytes left cover [15, 22), so piece 1 stays good and piece 2, [20, 30), fails. All
       // 10 bytes of that piece count as bad, including the 2 still on disk.
       File(v, "data/x.pak").sizeOnDisk = 7;
       v.goodPieces[2] = false;
     },
     {{"data/x.pak", FileProblem::Short, FoundAtPath::File, 10, 7}},
     false},
    {"a link in a file's place is missing; its neighbour shares a bad piece",
     [](CheckVerdict& v) {
       InstalledFile& link = File(v, "game.bin");
       link.kind = Kind::Link;
       link.sizeOnDisk = 0;
       link.linkTarget = "/elsewhere/game.bin";
       // The link supplies none of the 15 bytes, which spoils pieces 0 and 1. Piece 1 also takes 5
       // bytes of data/x.pak, a file that is itself unchanged in length and kind.
       v.goodPieces[0] = v.goodPieces[1] = false;
     },
     {{"data/x.pak", FileProblem::Damaged, FoundAtPath::File, 5, 15},
      {"game.bin", FileProblem::Missing, FoundAtPath::Link, 15, 0}},
     false},
    {"a folder in a file's place is missing",
     [](CheckVerdict& v) {
       File(v, "bin/y.dll").kind = Kind::Other;
       File(v, "bin/y.dll").sizeOnDisk = 0;
       v.goodPieces[3] = false;
     },
     {{"bin/y.dll", FileProblem::Missing, FoundAtPath::NotAFile, 10, 0}},
     false},
};

TEST(CheckReport, GivesEachFileItsKindAndBadBytes) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CheckVerdict verdict = IntactVerdict();
    c.damage(verdict);
    const CheckReport report = MakeCheckReport(verdict);

    EXPECT_EQ(report.Matches(), c.matches);
    EXPECT_EQ(report.fileCount, 4);
    EXPECT_EQ(report.expectedBytes, 40);
    EXPECT_EQ(report.pieceCount, 4);
    // Fatal on a mismatch, because the loop below indexes both lists with the same i.
    ASSERT_EQ(report.problems.size(), c.problems.size());
    int64_t badBytes = 0;
    for (size_t i = 0; i < c.problems.size(); ++i) {
      const Expected& expected = c.problems[i];
      const ProblemFile& found = report.problems[i];
      EXPECT_EQ(found.relativePath, expected.path);
      EXPECT_EQ(found.problem, expected.problem) << expected.path;
      EXPECT_EQ(found.found, expected.found) << expected.path;
      EXPECT_EQ(found.badBytes, expected.badBytes) << expected.path;
      EXPECT_EQ(found.size, expected.size) << expected.path;
      // The problem names its file of the verdict: the damaged list is read from it.
      ASSERT_LT(found.file, verdict.files.size()) << expected.path;
      EXPECT_EQ(verdict.files[found.file].relativePath, expected.path);
      badBytes += expected.badBytes;
    }
    // The total is the sum over the files; a bad piece shared by two files adds 5 + 5 = 10, each
    // byte once.
    EXPECT_EQ(report.badBytes, badBytes);
    EXPECT_EQ(report.badPieces,
              std::count(verdict.goodPieces.begin(), verdict.goodPieces.end(), false));
  }
}

TEST(CheckReport, CountsEachKindAndKeepsTheLinkText) {
  CheckVerdict verdict = IntactVerdict();
  InstalledFile& link = File(verdict, "game.bin");
  link.kind = Kind::Link;
  link.linkTarget = "../outside";
  // 20 bytes against 15 expected, with piece 1 bad too: the file counts as over-long only, which
  // is why the Damaged count below is 0.
  File(verdict, "data/x.pak").sizeOnDisk = 20;
  File(verdict, "data/empty.dat").kind = Kind::Missing;
  verdict.goodPieces[0] = verdict.goodPieces[1] = false;
  const CheckReport report = MakeCheckReport(verdict);
  EXPECT_EQ(report.Count(FileProblem::Missing), 2);
  EXPECT_EQ(report.Count(FileProblem::OverLong), 1);
  EXPECT_EQ(report.Count(FileProblem::Damaged), 0);
  EXPECT_EQ(report.Count(FileProblem::Short), 0);
  // In path order game.bin follows both data/ files, so the link is the last problem.
  EXPECT_EQ(report.problems.back().relativePath, "game.bin");
  EXPECT_EQ(report.problems.back().linkTarget, "../outside");
}

}  // namespace
}  // namespace mendwell
