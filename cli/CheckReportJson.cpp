#include "cli/CheckReportJson.h"

#include "app/CheckReportText.h"

namespace mendwell::cli {

namespace {

using json = nlohmann::ordered_json;

json ProblemJson(const ProblemFile& file) {
  json entry = {{"path", file.relativePath},
                {"problem", ProblemName(file.problem)},
                {"found", FoundName(file.found)},
                {"expectedSize", file.expectedSize}};
  if (file.found == FoundAtPath::File) entry["size"] = file.size;
  entry["badBytes"] = file.badBytes;
  if (file.found == FoundAtPath::Link) entry["linkTarget"] = file.linkTarget;
  return entry;
}

json PlanJson(const RepairPlan& plan) {
  json entry = {{"downloadBytes", plan.downloadBytes},
                {"journalBytes", plan.journalBytes},
                {"neededFreeBytes", plan.neededSpace},
                {"freeBytes", plan.freeSpace},
                {"canStart", plan.CanStart()}};
  if (!plan.CanStart()) entry["refusal"] = RefusalName(plan.refusal);
  return entry;
}

json ErrorJson(const InstallCheckFailure& failure, const std::string& installDir,
               const std::string& torrentUrl) {
  ui::FailureReason reason(FailureKindOf(failure.kind),
                           FailureText(failure, installDir, torrentUrl));
  if (failure.kind == InstallCheckFailure::Kind::Fetch) {
    reason.httpStatus = static_cast<int>(failure.download.httpStatus);
    reason.curlCode = failure.download.curlCode;
  }
  if (failure.kind == InstallCheckFailure::Kind::File) reason.path = failure.file.relativePath;
  return FailureJson(reason);
}

}  // namespace

nlohmann::ordered_json CheckOutcomeJson(const InstallCheckOutcome& outcome,
                                        const std::string& installDir,
                                        const std::string& torrentUrl) {
  json object = {{"type", "check"}, {"installDir", installDir}, {"metainfoUrl", torrentUrl}};
  if (!outcome.infoHash.empty()) object["infoHash"] = outcome.infoHash;
  if (outcome.failure || !outcome.report) {
    object["result"] = "failed";
    if (outcome.failure) object["error"] = ErrorJson(*outcome.failure, installDir, torrentUrl);
    return object;
  }
  const CheckReport& report = *outcome.report;
  object["result"] = report.Matches() ? "matches" : "differs";
  object["files"] = report.fileCount;
  object["bytes"] = report.expectedBytes;
  object["pieceLength"] = report.pieceLength;
  object["pieces"] = report.pieceCount;
  object["badPieces"] = report.badPieces;
  object["badBytes"] = report.badBytes;
  object["counts"] = {{"damaged", report.Count(FileProblem::Damaged)},
                      {"missing", report.Count(FileProblem::Missing)},
                      {"short", report.Count(FileProblem::Short)},
                      {"overLong", report.Count(FileProblem::OverLong)}};
  if (outcome.plan) object["plan"] = PlanJson(*outcome.plan);
  json problems = json::array();
  for (const ProblemFile& file : report.problems) problems.push_back(ProblemJson(file));
  object["problems"] = std::move(problems);
  return object;
}

nlohmann::ordered_json FailureJson(const ui::FailureReason& failure) {
  json error = {{"kind", ui::FailureKindName(failure.kind)}, {"message", failure.message}};
  if (failure.kind == ui::FailureKind::Fetch) {
    error["httpStatus"] = failure.httpStatus;
    error["curlCode"] = failure.curlCode;
  }
  if (!failure.path.empty()) error["path"] = failure.path;
  return error;
}

std::string JsonLine(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace mendwell::cli
