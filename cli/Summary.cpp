/*
 * Condenses the repair's progress into a few figures and formats them as the closing text, where
 * an unknown count shows as "-" and a step that took no time is left out.
 */
#include "cli/Summary.h"

#include <cstdio>

namespace mendwell::cli {

namespace {

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", seconds);
  return text;
}

}  // namespace

std::string ByteText(int64_t bytes) {
  const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes);
  int unit = 0;
  // 1023 stays "1023 B" and 1536 becomes "1.5 KiB". Division stops at TiB, the last unit of the
  // table, so larger values just grow in front of it.
  while (value >= 1024 && unit < 4) {
    value /= 1024;
    ++unit;
  }
  char text[48];
  if (unit == 0)
    std::snprintf(text, sizeof text, "%lld B", static_cast<long long>(bytes));
  else
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

SummaryFigures SummaryOf(const ui::ProgressState& state, int exitCode) {
  SummaryFigures figures;
  // Success rests on the exit code alone, not on the phase or the counts.
  figures.success = exitCode == 0;
  figures.filesChecked = state.files.checked;
  figures.damaged = state.files.damaged;
  figures.backedUp = state.files.backedUp;
  figures.repaired = state.files.repaired;
  figures.bytesDownloaded = state.transfer.bytesDownloaded;
  figures.seconds = state.seconds;
  const auto secondsIn = [&](ui::Phase phase) {
    return state.phaseSeconds[static_cast<size_t>(phase)];
  };
  if (secondsIn(ui::Phase::Check) > 0) figures.checkSeconds = secondsIn(ui::Phase::Check);
  // Repair time leaves the backup out: 40 s of download and 2.5 s of integration give 42.5 s,
  // whatever the backup took.
  const double repair = secondsIn(ui::Phase::Download) + secondsIn(ui::Phase::Integration);
  if (repair > 0) figures.repairSeconds = repair;
  return figures;
}

std::string FormatSummary(const SummaryFigures& f) {
  auto count = [](const std::optional<int>& value) {
    return value ? std::to_string(*value) : std::string("-");
  };
  // The text ends without a line end, so the caller's line output has to supply the last one.
  std::string text = f.success ? "Summary: repair succeeded\n" : "Summary: repair not completed\n";
  text += "  files checked " + count(f.filesChecked) + ", damaged " + count(f.damaged) +
          ", backed up " + count(f.backedUp) + ", repaired " + count(f.repaired) + "\n";
  text += "  downloaded " + ByteText(f.bytesDownloaded) + " (" + std::to_string(f.bytesDownloaded) +
          " bytes)\n";
  text += "  time " + SecondsText(f.seconds);
  if (f.checkSeconds) text += ", check " + SecondsText(*f.checkSeconds);
  if (f.repairSeconds) text += ", repair " + SecondsText(*f.repairSeconds);
  return text;
}

}  // namespace mendwell::cli
