// The figures printed when the process ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ui/RepairProgress.h"

namespace mendwell::cli {

struct SummaryFigures {
  bool success = false;
  std::optional<int> filesChecked;  // files of the torrent
  std::optional<int> damaged;       // files the check found incomplete
  std::optional<int> backedUp;      // files the undo journal describes
  std::optional<int> repaired;      // damaged files that are complete now
  int64_t bytesDownloaded = 0;
  double seconds = 0;
  std::optional<double> checkSeconds;
  std::optional<double> repairSeconds;
};

// The figures from the repair's progress as data, and the process's exit code.
SummaryFigures SummaryOf(const ui::ProgressState& state, int exitCode);

// "Summary: ..." lines for the terminal.
std::string FormatSummary(const SummaryFigures& figures);

// "12.3 MiB" and the like.
std::string ByteText(int64_t bytes);

}  // namespace mendwell::cli
