/*
 * Turns the typed results of an installation check into text: short names for the enum values, a
 * line for a problem file, a summary and a failure message. ProblemLine and SummaryLine both take
 * their wording from ProblemName, so the two agree on what a problem is called. The functions keep
 * no state and only read what they are given.
 */
#include "app/CheckReportText.h"

#include "app/CheckCommand.h"

namespace mendwell {

namespace {

std::string Bytes(int64_t count) { return std::to_string(count) + " bytes"; }

// The problem's name in a column as wide as the widest name.
std::string Column(const char* name) {
  std::string text = name;
  // The widest name, "over-long", has 9 characters, so a space is left before the path. Resizing
  // also cuts: a name of 10 characters or more would touch the path or lose its end.
  text.resize(10, ' ');
  return text;
}

}  // namespace

// With no default case a compiler can warn when a new kind is left out; the empty string after the
// switch covers a value outside the enum.
const char* FailureKindName(InstallCheckFailure::Kind kind) {
  switch (kind) {
    case InstallCheckFailure::Kind::Locked:
      return "locked";
    case InstallCheckFailure::Kind::Fetch:
      return "fetch";
    case InstallCheckFailure::Kind::Metainfo:
      return "metainfo";
    case InstallCheckFailure::Kind::File:
      return "file";
    case InstallCheckFailure::Kind::Interrupted:
      return "interrupted";
  }
  return "";
}

// A longer name added here needs a wider Column too.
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

// None and an unknown value both give the empty string, so a caller cannot tell them apart by
// name.
const char* RefusalName(PlanRefusal refusal) {
  switch (refusal) {
    case PlanRefusal::None:
      return "";
    case PlanRefusal::NotAFile:
      return "not-a-file";
    case PlanRefusal::NoSpace:
      return "no-space";
  }
  return "";
}

std::string ProblemLine(const ProblemFile& file) {
  std::string line = Column(ProblemName(file.problem)) + std::string(file.relativePath) + ": ";
  const std::string expected = Bytes(file.expectedSize) + " expected";
  switch (file.problem) {
    case FileProblem::Missing:
      // What stands at the path matters for a missing file only: a link or a folder there counts
      // as missing, and the line says what is in the way.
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
      // For a size of 70000 where 65536 is expected this reads "70000 bytes, 4464 more than the
      // 65536 bytes expected".
      line += Bytes(file.size) + ", " + std::to_string(file.size - file.expectedSize) +
              " more than the " + expected;
      // A file can be too long while its expected part is intact, so bad pieces are mentioned only
      // when there are some.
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
  if (report.Matches())
    return "Summary: " + installDir + " matches the metainfo: " + files + ", " +
           Bytes(report.expectedBytes) + " in " + pieces;
  std::string counts;
  // Zero counts are listed as well, as in "damaged 2, missing 1, short 0, over-long 0". A new kind
  // of problem has to be added to this list or the brackets will leave it out.
  for (FileProblem problem :
       {FileProblem::Damaged, FileProblem::Missing, FileProblem::Short, FileProblem::OverLong}) {
    if (!counts.empty()) counts += ", ";
    counts += std::string(ProblemName(problem)) + " " + std::to_string(report.Count(problem));
  }
  // The strings for files and pieces already carry their nouns, giving "3 of 120 files differ
  // (...), 5 of 900 pieces bad".
  return "Summary: " + installDir +
         " does not match the metainfo: " + std::to_string(report.problems.size()) + " of " +
         files + " differ (" + counts + "), " + std::to_string(report.badPieces) + " of " + pieces +
         " bad";
}

std::string FailureText(const InstallCheckFailure& failure, const std::string& installDir,
                        const std::string& torrentUrl) {
  // The kind decides which part of the failure is read: download, metainfo or file. A locked
  // failure has just its kind set by RunCheckCommand, so its text is built from the folder alone.
  switch (failure.kind) {
    case InstallCheckFailure::Kind::Locked:
      return "a repair or a check is running on " + installDir + "; check once it has ended";
    case InstallCheckFailure::Kind::Fetch:
      // This helper and the metainfo one below strip the credentials from the URL themselves, so
      // it is passed on as it came.
      return DownloadFailureReason(torrentUrl, failure.download.reason);
    case InstallCheckFailure::Kind::Metainfo:
      return MetainfoRefusalReason(torrentUrl, failure.metainfo);
    case InstallCheckFailure::Kind::File:
      return CheckFailureText(failure.file);
    case InstallCheckFailure::Kind::Interrupted:
      return "interrupted: the check was stopped before its end; nothing was changed";
  }
  return {};
}

}  // namespace mendwell
