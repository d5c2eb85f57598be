/*
 * Puts log lines on a page, newest first, and passes each to an optional sink with its local time.
 * One lock covers both, so they receive lines in the same order. The sink gets repeats singly; the
 * page folds them into one row.
 */
#include "repair/RepairLog.h"

#include <ctime>

namespace mendwell {

std::string LocalTimeText(std::chrono::system_clock::time_point at) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32] = {};
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

RepairLog::RepairLog(ui::ListView& page) : page(page) {}

void RepairLog::SetSink(Sink newSink) {
  std::lock_guard lock(mutex);
  sink = std::move(newSink);
}

void RepairLog::Add(Clock::time_point at, const std::string& text) {
  std::lock_guard lock(mutex);
  const std::string time = LocalTimeText(at);
  if (sink) sink(time, text);
  // Adding "x" three times in a row leaves one row, "x (×3)", with the latest time; a different
  // text resets the count to 1.
  const bool again = repeats > 0 && text == lastText;
  repeats = again ? repeats + 1 : 1;
  lastText = text;
  const ui::RowTag tag{++sequence, 0};
  page.Update([&](std::vector<ui::ListRow>& rows) {
    if (again && !rows.empty()) {
      rows.front().cells = {time, text + " (×" + std::to_string(repeats) + ")"};
      rows.front().tag = tag;
      return;
    }
    rows.insert(rows.begin(), ui::ListRow{{time, text}, 0, tag});
    // New rows enter at the front, so the cut drops the oldest.
    if (rows.size() > kMaxLines) rows.resize(kMaxLines);
  });
}

void RepairLog::Add(const AlertLog& lines) {
  for (const AlertLine& line : lines) Add(line.at, line.text);
}

}  // namespace mendwell
