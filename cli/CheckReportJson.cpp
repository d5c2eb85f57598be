/*
 * Builds JSON from the check's view and from failure reasons, then turns a value into one line of
 * text. The ordered json type keeps keys in the order of insertion, so the order of the
 * assignments here is the order in the output. Optional facts are left out rather than written as
 * null.
 */
#include "cli/CheckReportJson.h"

namespace mendwell::cli {

namespace {

using json = nlohmann::ordered_json;

json ProblemJson(const CheckProblem& file) {
  json entry = {{"path", file.path},
                {"problem", file.problem},
                {"found", file.found},
                {"expectedSize", file.expectedSize}};
  if (file.size) entry["size"] = *file.size;
  entry["badBytes"] = file.badBytes;
  if (file.linkTarget) entry["linkTarget"] = *file.linkTarget;
  return entry;
}

json PlanJson(const CheckPlan& plan) {
  json entry = {{"downloadBytes", plan.downloadBytes},
                {"journalBytes", plan.journalBytes},
                {"neededFreeBytes", plan.neededFreeBytes},
                {"freeBytes", plan.freeBytes},
                {"canStart", plan.canStart}};
  // The reason exists in the output only when canStart is false, so a reader must test canStart
  // first.
  if (!plan.canStart) entry["refusal"] = plan.refusal;
  return entry;
}

}  // namespace

nlohmann::ordered_json CheckOutcomeJson(const CheckView& check) {
  json object = {
      {"type", "check"}, {"installDir", check.InstallDir()}, {"metainfoUrl", check.TorrentUrl()}};
  if (!check.InfoHash().empty()) object["infoHash"] = check.InfoHash();
  const auto failure = check.Failure();
  // A failed check ends here: its object has no figures, plan or problems, and "error" only if the
  // view holds a failure.
  if (check.GetResult() == CheckView::Result::Failed) {
    object["result"] = "failed";
    if (failure) object["error"] = FailureJson(*failure);
    return object;
  }
  const CheckFigures figures = check.Figures();
  object["result"] = check.GetResult() == CheckView::Result::Matches ? "matches" : "differs";
  object["files"] = figures.files;
  object["bytes"] = figures.bytes;
  object["pieceLength"] = figures.pieceLength;
  object["pieces"] = figures.pieces;
  object["badPieces"] = figures.badPieces;
  object["badBytes"] = figures.badBytes;
  object["counts"] = {{"damaged", figures.damaged},
                      {"missing", figures.missing},
                      {"short", figures.shortFiles},
                      {"overLong", figures.overLong}};
  if (const auto plan = check.Plan()) object["plan"] = PlanJson(*plan);
  json problems = json::array();
  for (size_t i = 0; i < check.ProblemCount(); ++i)
    problems.push_back(ProblemJson(check.Problem(i)));
  object["problems"] = std::move(problems);
  return object;
}

nlohmann::ordered_json FailureJson(const ui::FailureReason& failure) {
  json error = {{"kind", ui::FailureKindName(failure.kind)}, {"message", failure.message}};
  // Both codes are written for every failed fetch, even when one is 0; other kinds lack the keys
  // altogether.
  if (failure.kind == ui::FailureKind::Fetch) {
    error["httpStatus"] = failure.httpStatus;
    error["curlCode"] = failure.curlCode;
  }
  if (!failure.path.empty()) error["path"] = failure.path;
  return error;
}

std::string JsonLine(const nlohmann::ordered_json& value) {
  // An indent of -1 keeps the value on one line. The library's default error handler would throw
  // on bytes that are not UTF-8, and one odd path would lose the whole record.
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace mendwell::cli
