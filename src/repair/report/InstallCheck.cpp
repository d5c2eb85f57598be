#include "repair/report/InstallCheck.h"

#include <chrono>
#include <thread>

#include "engine/MetainfoLoader.h"
#include "engine/RepairMetainfo.h"
#include "fs/FileHelpers.h"

namespace mendwell {

namespace {

constexpr std::chrono::milliseconds kPollInterval{20};

InstallCheckOutcome Failed(InstallCheckOutcome outcome, InstallCheckFailure::Kind kind) {
  outcome.failure.emplace();
  outcome.failure->kind = kind;
  return outcome;
}

}  // namespace

InstallCheckOutcome CheckInstallation(const std::string& installDir, const std::string& torrentUrl,
                                      const StopRequest& stop) {
  InstallCheckOutcome outcome;
  std::string body;
  const DownloadResult download = FetchTorrentBytes(torrentUrl, body, DownloadLimits{}, stop);
  if (download.cancelled) return Failed(std::move(outcome), InstallCheckFailure::Kind::Interrupted);
  if (!download.ok) {
    outcome = Failed(std::move(outcome), InstallCheckFailure::Kind::Fetch);
    outcome.failure->download = download;
    return outcome;
  }
  MetainfoForRepair metainfo = UseForRepair(DecodeMetainfo(body), installDir);
  body.clear();
  body.shrink_to_fit();
  if (!metainfo.usable) {
    outcome = Failed(std::move(outcome), InstallCheckFailure::Kind::Metainfo);
    outcome.failure->metainfo = metainfo.refusal;
    return outcome;
  }
  auto& usable = metainfo.usable;
  outcome.infoHash = usable->catalog->infoHash;

  // Reads only: a file that cannot be written, or a path that is no file, is a fact here.
  PieceCheck check(usable->info, usable->catalog, CheckThreadCount());
  check.Start();
  while (!check.Done()) {
    if (stop && stop()) {
      check.Cancel();
      return Failed(std::move(outcome), InstallCheckFailure::Kind::Interrupted);
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  if (const auto failure = check.Failure()) {
    outcome = Failed(std::move(outcome), InstallCheckFailure::Kind::File);
    outcome.failure->file = *failure;
    return outcome;
  }
  const auto verdict = check.Verdict();
  outcome.verdict = verdict;
  outcome.report = MakeCheckReport(*verdict);
  // Read-only files add no bytes to the journal (only their mode is kept), so the plan's
  // figures are those of the repair without listing them.
  outcome.plan = MakeRepairPlan(*outcome.report, MakeJournalPlan(installDir, *verdict, {}),
                                FreeSpaceOf(installDir));
  return outcome;
}

}  // namespace mendwell
