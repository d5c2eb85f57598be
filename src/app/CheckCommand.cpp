#include "app/CheckCommand.h"

#include <memory>

#include "app/CommandLog.h"
#include "app/SupportLogHeader.h"
#include "config/RepairConfig.h"
#include "fs/InstallLock.h"
#include "repair/report/InstallCheck.h"

namespace mendwell {

namespace {

// The check's lines for the log file: the problems, the plan and the summary, or why it
// gave no report.
void LogCheck(const CheckView& check) {
  CommandLog log(check.InstallDir());
  for (const std::string& line : SupportLogHeader(GetRepairConfig().rateLimits)) log.Line(line);
  log.Line("mendwell check of " + check.InstallDir() + " against " +
           UrlWithoutCredentials(check.TorrentUrl()));
  if (!check.InfoHash().empty()) log.Line("metainfo info-hash " + check.InfoHash());
  if (const auto failure = check.Failure()) log.Line(failure->message);
  const auto summary = check.SummaryLine();
  if (!summary) return;
  for (size_t i = 0; i < check.ProblemCount(); ++i) log.Line(check.ProblemLine(i));
  if (const auto plan = check.PlanLine()) log.Line(*plan);
  log.Line(*summary);
}

}  // namespace

CheckView RunCheckCommand(const std::string& installDir, const std::string& torrentUrl,
                          const std::function<bool()>& stop) {
  auto outcome = std::make_shared<InstallCheckOutcome>();
  // The lock changes nothing in the folder; it is held until the process ends.
  if (LockInstallation(installDir) == InstallLockResult::Taken)
    outcome->failure.emplace().kind = InstallCheckFailure::Kind::Locked;
  else
    *outcome = CheckInstallation(installDir, torrentUrl, stop);
  CheckView check(std::move(outcome), installDir, torrentUrl);
  LogCheck(check);
  return check;
}

}  // namespace mendwell
