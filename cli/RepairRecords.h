// The JSON records of a repair (--json): one object per line on standard output, for
// launchers and scripts: phase changes, progress at most every refresh interval, each
// message box with its answer, and the final summary. docs/json.md describes them.
#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "cli/Summary.h"
#include "ui/Frontend.h"
#include "ui/RepairProgress.h"

namespace mendwell::cli {

// What the first record names: the program and what it repairs.
struct RepairStart {
  std::string version;
  std::string installDir;
  std::string metainfoUrl;
};

class RepairRecords {
 public:
  using Clock = std::chrono::steady_clock;
  // out: where the lines go; progressInterval: the least time between progress records.
  RepairRecords(std::FILE* out, std::chrono::milliseconds progressInterval,
                RepairStart start = {});

  // From the progress's listener (any thread): a "phase" record for each new phase (the
  // first names the start, a failure's its reason), a "metainfo" record once it is loaded.
  void OnProgress(const ui::ProgressState& state);
  // From the main loop: a "progress" record when the figures changed and the interval has
  // passed since the last one.
  void Tick(const ui::ProgressState& state, Clock::time_point now);
  // A "message" record with the box's kind, text and answer (any thread).
  void OnMessage(const ui::MessageBox& box, ui::MessageAnswer answer);
  // The "summary" record: the outcome, the counts, the times and the exit code.
  void Summary(const ui::ProgressState& state, int exitCode);

 private:
  void Write(const std::string& line);
  void PhaseLocked(const ui::ProgressState& state);  // a "phase" record when it changed

  std::FILE* out;
  const std::chrono::milliseconds interval;
  const RepairStart start;
  bool metainfoWritten = false;
  std::mutex mutex;  // one line at a time, in order
  std::optional<ui::Phase> lastPhase;
  uint64_t lastFault = 0;  // the sequence of the last source fault written
  std::optional<Clock::time_point> lastProgressAt;
  std::optional<ui::TransferFigures> lastTransfer;
};

}  // namespace mendwell::cli
