/*
 * Words a check report as plain text: one line per problem file and one summary line for the whole
 * check. A problem line starts with the padded problem name and the path, then adds the sizes that
 * matter for that kind. The summary relies on the report's own match test and counts, so it needs
 * the complete report and not just its list.
 */
#include "repair/report/CheckReportLines.h"

namespace mendwell {

namespace {

std::string Bytes(int64_t count) { return std::to_string(count) + " bytes"; }

// The problem's name in a column as wide as the widest name.
std::string Column(const char* name) {
  std::string text = name;
  // The longest name, "over-long", has 9 characters, so a width of 10 leaves one blank before the
  // path. A name of 10 or more would lose that blank or be cut.
  text.resize(10, ' ');
  return text;
}

}  // namespace

const char* ProblemName(FileProblem problem) {
  switch (problem) {
    case FileProblem::Missing:
      return "missing";
    case FileProblem::Short:
      return "short";
    case FileProblem::OverLong:
      return "over-long";
    case FileProblem::Damaged:
      return "damaged";
  }
  return "";
}

const char* FoundName(FoundAtPath found) {
  switch (found) {
    case FoundAtPath::File:
      return "file";
    case FoundAtPath::Nothing:
      return "nothing";
    case FoundAtPath::Link:
      return "link";
    case FoundAtPath::NotAFile:
      return "not-a-file";
  }
  return "";
}

std::string ProblemLine(const ProblemFile& file) {
  std::string line = Column(ProblemName(file.problem)) + std::string(file.relativePath) + ": ";
  const std::string expected = Bytes(file.expectedSize) + " expected";
  switch (file.problem) {
    // All three cases here are "missing"; found decides whether the line names a link, a non-file
    // or nothing at all.
    case FileProblem::Missing:
      if (file.found == FoundAtPath::Link)
        return line + "a link to " + std::string(file.linkTarget) + " stands in its place (" +
               expected + ")";
      if (file.found == FoundAtPath::NotAFile)
        return line + "a folder or other non-file stands in its place (" + expected + ")";
      return line + "no file (" + expected + ")";
    case FileProblem::Short:
      return line + std::to_string(file.size) + " of " + Bytes(file.expectedSize) + " (" +
             Bytes(file.badBytes) + " in bad pieces)";
    case FileProblem::OverLong:
      // With 120 bytes on disk and 100 expected this reads "120 bytes, 20 more than the 100 bytes
      // expected".
      line += Bytes(file.size) + ", " + std::to_string(file.size - file.expectedSize) +
              " more than the " + expected;
      // The expected part of an over-long file may be entirely right, so bad bytes are mentioned
      // only when there are some.
      if (file.badBytes > 0) line += "; " + Bytes(file.badBytes) + " in bad pieces";
      return line;
    case FileProblem::Damaged:
      return line + std::to_string(file.badBytes) + " of " + Bytes(file.expectedSize) +
             " in bad pieces";
  }
  return line;
}

std::string SummaryLine(const CheckReport& report, const std::string& installDir) {
  const std::string files = std::to_string(report.fileCount) + " files";
  const std::string pieces = std::to_string(report.pieceCount) + " pieces";
  // A match also needs zero bad pieces, so an empty problem list alone does not lead here; with a
  // bad piece the line below reports 0 files that differ.
  if (report.Matches())
    return "Summary: " + installDir + " matches the metainfo: " + files + ", " +
           Bytes(report.expectedBytes) + " in " + pieces;
  std::string counts;
  // This list sets the order shown, which is not the enum's. Zero counts are written too, as in
  // "damaged 2, missing 1, short 0, over-long 0", and the four add up to the number of differing
  // files because each has one kind.
  for (FileProblem problem :
       {FileProblem::Damaged, FileProblem::Missing, FileProblem::Short, FileProblem::OverLong}) {
    if (!counts.empty()) counts += ", ";
    counts += std::string(ProblemName(problem)) + " " + std::to_string(report.Count(problem));
  }
  return "Summary: " + installDir +
         " does not match the metainfo: " + std::to_string(report.problems.size()) + " of " +
         files + " differ (" + counts + "), " + std::to_string(report.badPieces) + " of " + pieces +
         " bad";
}

}  // namespace mendwell
