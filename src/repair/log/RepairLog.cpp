/*
 * Turns timestamped messages into rows of a list page, newest on top, and hands the same lines to
 * an optional sink. A batch is folded first, against the last text and repeat count kept from
 * earlier calls, then applied in a single page update. One mutex covers the sink and that running
 * state.
 */
#include "repair/log/RepairLog.h"

#include <ctime>

#include "fs/System.h"

namespace mendwell {

std::string LocalTimeText(std::chrono::system_clock::time_point at) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  const std::tm local = LocalTimeOf(seconds);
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
  AlertLog one;
  one.push_back({at, text});
  Add(one);
}

void RepairLog::Add(const AlertLog& lines) {
  if (lines.empty()) return;
  std::lock_guard lock(mutex);
  // Each line folded or not as it comes, then the page edited once: a front insert per
  // line would move every row again for each of thousands of lines.
  struct Line {
    std::string time;
    bool again;
    uint64_t repeats;
    ui::RowTag tag;
  };
  std::vector<Line> folded;
  folded.reserve(lines.size());
  std::vector<RepairLogFile::Line> sunk;
  for (const AlertLine& line : lines) {
    std::string time = LocalTimeText(line.at);
    // The sink gets each line unfolded, so a message repeated three times reaches it three times.
    if (sink) sunk.push_back({time, line.text});
    const bool again = repeats > 0 && line.text == lastText;
    repeats = again ? repeats + 1 : 1;
    lastText = line.text;
    folded.push_back({std::move(time), again, repeats, ui::RowTag{++sequence, 0}});
  }
  if (sink) sink(sunk);
  page.Update([&](std::vector<ui::ListRow>& rows) {
    std::vector<ui::ListRow> fresh;  // the new rows, oldest first; they go on top
    for (size_t i = 0; i < lines.size(); ++i) {
      const Line& line = folded[i];
      const std::string& text = lines[i].text;
      // A repeat rewrites the newest row: the last in fresh, else the page's front. A, A, B on an
      // empty page gives "A (×2)", then B above it. With no row left to rewrite, the repeat gets a
      // plain row.
      if (line.again && (!fresh.empty() || !rows.empty())) {
        ui::ListRow& top = fresh.empty() ? rows.front() : fresh.back();
        top.cells = {line.time, text + " (×" + std::to_string(line.repeats) + ")"};
        top.tag = line.tag;
        continue;
      }
      fresh.push_back(ui::ListRow{{line.time, text}, 0, line.tag});
    }
    // The batch alone fills the page, so older rows go and just its newest kMaxLines stay.
    if (fresh.size() >= kMaxLines) {
      rows.assign(std::make_move_iterator(fresh.rbegin()),
                  std::make_move_iterator(fresh.rbegin() + kMaxLines));
      return;
    }
    rows.insert(rows.begin(), std::make_move_iterator(fresh.rbegin()),
                std::make_move_iterator(fresh.rend()));
    // Oldest rows sit at the end, so shrinking drops those.
    if (rows.size() > kMaxLines) rows.resize(kMaxLines);
  });
}

}  // namespace mendwell
