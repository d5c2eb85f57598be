// A check of the installation that changes nothing: the metainfo is fetched into memory,
// loaded by the repair's rules, and every installed file is checked by the engine's own
// check. No library session, no socket beyond the metainfo's HTTP request, no file written.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "config/DownloadTorrentFile.h"
#include "engine/PieceCheck.h"
#include "engine/RepairMetainfo.h"
#include "repair/report/CheckReport.h"
#include "repair/report/RepairPlan.h"

namespace mendwell {

// Why a check gave no report.
struct InstallCheckFailure {
  enum class Kind : uint8_t {
    Locked,       // a repair or another check holds the installation (found by the caller,
                  // which takes the installation lock for the life of its process)
    Fetch,        // the metainfo could not be fetched
    Metainfo,     // it is not one the repair can use
    File,         // a file of the installation cannot be read
    Interrupted,  // the caller's stop request ended it
  };
  Kind kind = Kind::Fetch;
  DownloadResult download;   // Fetch: what the download came to
  MetainfoRefusal metainfo;  // Metainfo: why it cannot be used
  CheckFailure file;         // File: which file and why
};

struct InstallCheckOutcome {
  std::string infoHash;               // the metainfo's v1 info-hash in hex, once it is loaded
  std::optional<CheckReport> report;  // set unless failure is
  std::shared_ptr<const CheckVerdict> verdict;  // what the report's paths are views into
  std::optional<RepairPlan> plan;               // what a repair would do; set with report
  std::optional<InstallCheckFailure> failure;
};

// Checks installDir against the metainfo at torrentUrl, with the repair's download limits,
// and plans the repair it would take. stop is asked several times a second; true ends the
// check with Interrupted.
InstallCheckOutcome CheckInstallation(const std::string& installDir, const std::string& torrentUrl,
                                      const StopRequest& stop = {});

}  // namespace mendwell
