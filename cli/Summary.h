// The figures printed when the process ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/RepairView.h"
#include "repair/RepairState.h"

namespace mendwell::cli {

struct SummaryFigures {
  bool success = false;
  std::optional<int> filesChecked;  // files of the torrent
  std::optional<int> damaged;       // files the check found incomplete
  std::optional<int> backedUp;      // entries of the backup map
  std::optional<int> repaired;      // damaged files that are complete now
  int64_t bytesDownloaded = 0;
  double seconds = 0;
  std::optional<double> checkSeconds;
  std::optional<double> repairSeconds;
};

// Reads the figures from the repair's state. Safe on any thread: the file list is read
// only once the worker has handed over (it is never written after that).
SummaryFigures CollectSummary(RepairState& state, const Milestones& milestones,
                              Clock::time_point start, Clock::time_point now,
                              int64_t bytesDownloaded, bool success);

// "Summary: ..." lines for the terminal.
std::string FormatSummary(const SummaryFigures& figures);

// "12.3 MiB" and the like.
std::string ByteText(int64_t bytes);

}  // namespace mendwell::cli
