/*
 * Runs the check command once and prints its outcome as text or as one JSON line, then derives the
 * exit code from the report.
 */
#include "cli/CheckOnly.h"

#include "app/CheckCommand.h"
#include "cli/CheckReportJson.h"
#include "app/CheckReportText.h"

namespace mendwell::cli {

int RunCheckOnly(Console& console, const std::string& installDir, const std::string& torrentUrl,
                 bool json, const StopRequest& stop) {
  const InstallCheckOutcome outcome = RunCheckCommand(installDir, torrentUrl, stop);

  if (outcome.failure)
    console.ErrorLine("mendwell-cli: " + FailureText(*outcome.failure, installDir, torrentUrl));
  if (json) {
    console.Line(JsonLine(CheckOutcomeJson(outcome, installDir, torrentUrl)));
  } else if (outcome.report) {
    for (const ProblemFile& file : outcome.report->problems) console.Line(ProblemLine(file));
    if (outcome.plan) console.Line(RepairPlanText(*outcome.plan));
    console.Line(SummaryLine(*outcome.report, installDir));
  }
  console.Flush();
  // The code depends on the report alone: none gives 255, otherwise 0 or 1, whether or not a
  // failure was printed above.
  if (!outcome.report) return kCheckFailed;
  return outcome.report->Matches() ? kCheckMatches : kCheckDiffers;
}

}  // namespace mendwell::cli
