/*
 * Reads one check's outcome and translates it on demand into the plain types and lines a front end
 * shows. The constructor takes shared ownership of a const outcome, and each accessor computes its
 * answer from it afresh, so nothing is cached. Failure, report and plan are tested separately:
 * what is absent comes back as nullopt, zeros or the result Failed. The two accessors that take an
 * index have no such fallback and need a report.
 */
#include "app/CheckView.h"

#include "repair/FileProblemText.h"
#include "repair/ReasonTexts.h"
#include "repair/report/CheckReportLines.h"
#include "repair/report/InstallCheck.h"

namespace mendwell {

namespace {

// The failure's kind as the repair's records name it (ui::FailureKindName).
ui::FailureKind FailureKindOf(InstallCheckFailure::Kind kind) {
  switch (kind) {
    case InstallCheckFailure::Kind::Locked:
      return ui::FailureKind::Locked;
    case InstallCheckFailure::Kind::Fetch:
      return ui::FailureKind::Fetch;
    case InstallCheckFailure::Kind::Metainfo:
      return ui::FailureKind::Metainfo;
    case InstallCheckFailure::Kind::File:
      return ui::FailureKind::File;
    case InstallCheckFailure::Kind::Interrupted:
      return ui::FailureKind::Interrupted;
  }
  // Follows the switch instead of a default label, so that a kind added later can draw a compiler
  // warning and still yields a value.
  return ui::FailureKind::Error;
}

// "not-a-file", "no-space"; "" for none.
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

// Why the check gave no report, in the words the repair uses where it has them.
std::string FailureText(const InstallCheckFailure& failure, const std::string& installDir,
                        const std::string& torrentUrl) {
  switch (failure.kind) {
    case InstallCheckFailure::Kind::Locked:
      return "修复程序正在修复或检测" + installDir + "，请等它结束后再检测";
    case InstallCheckFailure::Kind::Fetch:
      return DownloadFailureReason(torrentUrl, failure.download);
    case InstallCheckFailure::Kind::Metainfo:
      return MetainfoRefusalReason(torrentUrl, failure.metainfo);
    case InstallCheckFailure::Kind::File:
      return CheckFailureText(failure.file);
    case InstallCheckFailure::Kind::Interrupted:
      return "检测在结束前被中断，没有改动任何文件";
  }
  return {};
}

}  // namespace

CheckView::CheckView(std::shared_ptr<const InstallCheckOutcome> outcome, std::string installDir,
                     std::string torrentUrl)
    : outcome(std::move(outcome)),
      installDir(std::move(installDir)),
      torrentUrl(std::move(torrentUrl)) {}

CheckView::Result CheckView::GetResult() const {
  // A failure outranks a report, and an outcome with neither counts as Failed too, so the next
  // line can use the report without a test.
  if (outcome->failure || !outcome->report) return Result::Failed;
  return outcome->report->Matches() ? Result::Matches : Result::Differs;
}

const std::string& CheckView::InfoHash() const { return outcome->infoHash; }

std::optional<ui::FailureReason> CheckView::Failure() const {
  if (!outcome->failure) return std::nullopt;
  const InstallCheckFailure& failure = *outcome->failure;
  ui::FailureReason reason(FailureKindOf(failure.kind),
                           FailureText(failure, installDir, torrentUrl));
  // Only a fetch has an HTTP status and a curl code; for the other kinds both fields stay as the
  // constructor left them.
  if (failure.kind == InstallCheckFailure::Kind::Fetch) {
    reason.httpStatus = static_cast<int>(failure.download.httpStatus);
    reason.curlCode = failure.download.curlCode;
  }
  if (failure.kind == InstallCheckFailure::Kind::File) reason.path = failure.file.relativePath;
  return reason;
}

CheckFigures CheckView::Figures() const {
  CheckFigures figures;
  // Without a report the caller gets the zeros from the member initializers, which look the same
  // as real zeros; GetResult tells the two apart.
  if (!outcome->report) return figures;
  const CheckReport& report = *outcome->report;
  figures.files = report.fileCount;
  figures.bytes = report.expectedBytes;
  figures.pieceLength = report.pieceLength;
  figures.pieces = report.pieceCount;
  figures.badPieces = report.badPieces;
  figures.badBytes = report.badBytes;
  figures.damaged = report.Count(FileProblem::Damaged);
  figures.missing = report.Count(FileProblem::Missing);
  figures.shortFiles = report.Count(FileProblem::Short);
  figures.overLong = report.Count(FileProblem::OverLong);
  return figures;
}

std::optional<CheckPlan> CheckView::Plan() const {
  if (!outcome->plan) return std::nullopt;
  const RepairPlan& plan = *outcome->plan;
  // The values are matched by position to CheckPlan's members, so the order here must follow that
  // struct: neededSpace lands in neededFreeBytes, freeSpace in freeBytes. The refusal is a string
  // literal and outlives the view.
  return CheckPlan{plan.downloadBytes, plan.journalBytes, plan.neededSpace,
                   plan.freeSpace,     plan.CanStart(),   RefusalName(plan.refusal)};
}

size_t CheckView::ProblemCount() const {
  return outcome->report ? outcome->report->problems.size() : 0;
}

CheckProblem CheckView::Problem(size_t index) const {
  // Needs a report; ProblemCount is 0 without one, so a loop bounded by it never gets here. An
  // index past the end makes at() throw std::out_of_range. The entry is taken by reference because
  // path and linkTarget become views into it, and a local copy would leave them dangling after the
  // return.
  const ProblemFile& file = outcome->report->problems.at(index);
  CheckProblem problem;
  problem.path = file.relativePath;
  problem.problem = ProblemName(file.problem);
  problem.found = FoundName(file.found);
  problem.expectedSize = file.expectedSize;
  // size and linkTarget exclude each other, as found has one value: a file fills the first, a link
  // the second, and anything else leaves both empty.
  if (file.found == FoundAtPath::File) problem.size = file.size;
  problem.badBytes = file.badBytes;
  if (file.found == FoundAtPath::Link) problem.linkTarget = file.linkTarget;
  return problem;
}

std::string CheckView::ProblemLine(size_t index) const {
  // The qualification is needed: inside the class the plain name finds this member, which hides
  // the free function that formats the line.
  return mendwell::ProblemLine(outcome->report->problems.at(index));
}

std::optional<std::string> CheckView::PlanLine() const {
  if (!outcome->plan) return std::nullopt;
  return RepairPlanText(*outcome->plan);
}

std::optional<std::string> CheckView::SummaryLine() const {
  if (!outcome->report) return std::nullopt;
  return mendwell::SummaryLine(*outcome->report, installDir);
}

}  // namespace mendwell
