// What a check of the installation (--check-only) found, as a front end shows it: the
// result, the figures of the report and the repair's plan, the problem files, a failure as
// ui::FailureReason, and the lines for a person, which are the repair's own. Made by
// RunCheckCommand (app/CheckCommand.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ui/RepairProgress.h"

namespace mendwell {

struct InstallCheckOutcome;  // repair/report/InstallCheck.h

// One file that differs from the metainfo. The texts are views into the check's own data:
// valid while its CheckView lives.
struct CheckProblem {
  std::string_view path;
  const char* problem = "";  // "damaged", "missing", "short", "over-long"
  const char* found = "";    // what stands at the path: "file", "nothing", "link", "not-a-file"
  int64_t expectedSize = 0;
  std::optional<int64_t> size;                 // a file stands there: its length
  int64_t badBytes = 0;                        // bytes of its expected length in bad pieces
  std::optional<std::string_view> linkTarget;  // a link stands there: its text
};

struct CheckFigures {
  int files = 0;
  int64_t bytes = 0;  // of every file of the metainfo
  int64_t pieceLength = 0;
  int pieces = 0;
  int badPieces = 0;
  int64_t badBytes = 0;
  int damaged = 0, missing = 0, shortFiles = 0, overLong = 0;  // problem files of each kind
};

// What a repair would do.
struct CheckPlan {
  int64_t downloadBytes = 0;
  int64_t journalBytes = 0;
  uint64_t neededFreeBytes = 0;
  uint64_t freeBytes = 0;
  bool canStart = true;
  const char* refusal = "";  // why it could not start: "not-a-file", "no-space"; "" for none
};

class CheckView {
 public:
  enum class Result { Matches, Differs, Failed };

  CheckView(std::shared_ptr<const InstallCheckOutcome> outcome, std::string installDir,
            std::string torrentUrl);

  const std::string& InstallDir() const { return installDir; }
  const std::string& TorrentUrl() const { return torrentUrl; }
  Result GetResult() const;
  // The metainfo's v1 info-hash in hex, once it was loaded; empty before.
  const std::string& InfoHash() const;
  // Why the check gave no report: its kind, the message in the repair's words, the HTTP
  // status and libcurl code of a failed fetch or the file of a file's failure.
  std::optional<ui::FailureReason> Failure() const;

  // Of a report (Result Matches or Differs); zeros and nothing without one.
  CheckFigures Figures() const;
  std::optional<CheckPlan> Plan() const;
  size_t ProblemCount() const;
  CheckProblem Problem(size_t index) const;  // ascending path

  // The lines for a person: one per problem file ("damaged    data/a.pak: ..."), the plan
  // ("修复计划：..."), the summary ("Summary: <dir> matches the metainfo: ...").
  std::string ProblemLine(size_t index) const;
  std::optional<std::string> PlanLine() const;
  std::optional<std::string> SummaryLine() const;  // with a report

 private:
  std::shared_ptr<const InstallCheckOutcome> outcome;
  std::string installDir;
  std::string torrentUrl;
};

}  // namespace mendwell
