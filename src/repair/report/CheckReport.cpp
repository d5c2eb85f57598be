/*
 * Turns the verdict of a check into totals and a list of problem files sorted by path. For each
 * file the bad bytes are worked out first, then the kind of problem is chosen from what stands at
 * the path, its length and those bytes. Files without a problem still count in the totals but do
 * not enter the list. Paths and link targets stay views into the verdict, which must therefore
 * outlive the report.
 */
#include "repair/report/CheckReport.h"

#include <algorithm>

#include "engine/PieceCheck.h"

namespace mendwell {

namespace {

// The file's problem, or false when it has none.
bool Classify(const InstalledFile& file, int64_t badBytes, ProblemFile& out) {
  switch (file.kind) {
    case InstalledFile::Kind::Missing:
      out.found = FoundAtPath::Nothing;
      break;
    case InstalledFile::Kind::Link:
      out.found = FoundAtPath::Link;
      out.linkTarget = file.linkTarget;
      break;
    case InstalledFile::Kind::Other:
      out.found = FoundAtPath::NotAFile;
      break;
    case InstalledFile::Kind::Regular:
      out.found = FoundAtPath::File;
      out.size = file.sizeOnDisk;
      // Length is judged before content: 90 bytes where 100 are expected is Short even if some lie
      // in bad pieces, and only a file of the right length can be Damaged.
      if (file.sizeOnDisk < file.expectedSize)
        out.problem = FileProblem::Short;
      else if (file.sizeOnDisk > file.expectedSize)
        out.problem = FileProblem::OverLong;
      else if (badBytes > 0)
        out.problem = FileProblem::Damaged;
      else
        return false;
      return true;
  }
  // Reached by the three kinds that are no regular file; found keeps them apart, and size stays 0.
  out.problem = FileProblem::Missing;
  return true;
}

}  // namespace

int CheckReport::Count(FileProblem problem) const {
  return static_cast<int>(
      std::count_if(problems.begin(), problems.end(),
                    [&](const ProblemFile& f) { return f.problem == problem; }));
}

CheckReport MakeCheckReport(const CheckVerdict& verdict) {
  CheckReport report;
  report.fileCount = static_cast<int>(verdict.files.size());
  report.pieceLength = verdict.pieceLength;
  report.pieceCount = static_cast<int>(verdict.goodPieces.size());
  report.badPieces =
      static_cast<int>(std::count(verdict.goodPieces.begin(), verdict.goodPieces.end(), false));
  const auto problemOf = [&verdict](uint32_t index, ProblemFile& problem) {
    const InstalledFile& file = verdict.files[index];
    problem.relativePath = file.relativePath;
    problem.file = index;
    problem.expectedSize = file.expectedSize;
    // Whatever does not lie in a good piece is bad: a file of 100 bytes at offset 0, with pieces
    // of 64 and only the first one good, has 100 - 64 = 36 bad bytes. This must be set before
    // Classify, which reads it.
    problem.badBytes =
        file.expectedSize -
        BytesInGoodPieces(file.offset, file.expectedSize, verdict.pieceLength, verdict.goodPieces);
    return Classify(file, problem.badBytes, problem);
  };
  // Counted first, so that the list is made once at its size.
  size_t problemCount = 0;
  for (uint32_t index = 0; index < verdict.files.size(); ++index) {
    ProblemFile problem;
    problemCount += problemOf(index, problem) ? 1 : 0;
  }
  report.problems.reserve(problemCount);
  for (uint32_t index = 0; index < verdict.files.size(); ++index) {
    ProblemFile problem;
    const bool hasProblem = problemOf(index, problem);
    // Added before the problem is tested, so the totals cover all files.
    report.expectedBytes += problem.expectedSize;
    report.badBytes += problem.badBytes;
    if (hasProblem) report.problems.push_back(problem);
  }
  // Paths compare byte by byte, so "B" comes before "a". The file field still gives the place in
  // torrent order after the sort.
  std::sort(
      report.problems.begin(), report.problems.end(),
      [](const ProblemFile& a, const ProblemFile& b) { return a.relativePath < b.relativePath; });
  return report;
}

}  // namespace mendwell
