/*
 * Runs one check and turns its view into console output and an exit code: a failure's message
 * first, then the JSON object or the text report, then a flush.
 */
#include "cli/CheckOnly.h"

#include "app/CheckCommand.h"
#include "cli/CheckReportJson.h"

namespace mendwell::cli {

int RunCheckOnly(Console& console, const std::string& installDir, const std::string& torrentUrl,
                 bool json, const std::function<bool()>& stop) {
  const CheckView check = RunCheckCommand(installDir, torrentUrl, stop);

  if (const auto failure = check.Failure()) console.ErrorLine("mendwell-cli: " + failure->message);
  const auto summary = check.SummaryLine();
  if (json) {
    console.Line(JsonLine(CheckOutcomeJson(check)));
  } else if (summary) {
    for (size_t i = 0; i < check.ProblemCount(); ++i) console.Line(check.ProblemLine(i));
    if (const auto plan = check.PlanLine()) console.Line(*plan);
    console.Line(*summary);
  }
  console.Flush();
  switch (check.GetResult()) {
    case CheckView::Result::Matches:
      return kCheckMatches;
    case CheckView::Result::Differs:
      return kCheckDiffers;
    case CheckView::Result::Failed:
      break;
  }
  // Failed breaks out of the switch to here, and a result without a case would too, so neither can
  // exit as a match.
  return kCheckFailed;
}

}  // namespace mendwell::cli
