#include "cli/Summary.h"

#include <cstdio>
#include <set>

namespace mendwell::cli {

namespace {

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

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

SummaryFigures CollectSummary(RepairState& state, const Milestones& milestones,
                              Clock::time_point start, Clock::time_point now,
                              int64_t bytesDownloaded, bool success) {
  SummaryFigures figures;
  figures.success = success;
  figures.bytesDownloaded = bytesDownloaded;
  figures.seconds = Seconds(now - start);
  if (milestones.checkBegin)
    figures.checkSeconds = Seconds(milestones.checkEnd.value_or(now) - *milestones.checkBegin);
  if (milestones.repairBegin)
    figures.repairSeconds = Seconds(milestones.success.value_or(now) - *milestones.repairBegin);

  const auto fileRows = state.fileInfoPage.listCtrl.Rows();
  if (milestones.repairBegin) {
    // Complete files as the file page shows them now.
    std::set<std::string> complete;
    for (const auto& row : fileRows)
      if (row.cells.size() > 3 && row.cells[3] == "100") complete.insert(row.cells[0]);
    int damaged = 0, repaired = 0;
    for (const auto& [index, entry] : state.repairFileList) {
      if (entry.progress >= 1.0f || entry.progress != entry.progress) continue;
      ++damaged;
      if (success || complete.count(entry.path)) ++repaired;
    }
    figures.filesChecked = static_cast<int>(state.repairFileList.size());
    figures.damaged = damaged;
    figures.repaired = repaired;
  } else if (!fileRows.empty()) {
    figures.filesChecked = static_cast<int>(fileRows.size());
  }
  // The ending thread may hold the backup lock itself (a failed restore): never wait.
  if (state.backupMutex.try_lock()) {
    if (!state.backupFolderPath.empty())
      figures.backedUp = state.backedUpFiles;
    state.backupMutex.unlock();
  }
  return figures;
}

std::string FormatSummary(const SummaryFigures& f) {
  auto count = [](const std::optional<int>& value) {
    return value ? std::to_string(*value) : std::string("-");
  };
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
