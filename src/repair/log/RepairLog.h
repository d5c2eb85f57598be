// The log page: the repair's own lines and the library's alerts, newest on top, each
// with its local time ("yyyy-MM-dd HH:mm:ss"). The same line again and again in a row is
// one row, its text followed by " (×N)"; the page keeps the last kMaxLines rows. Every line
// also goes to the sink, when one is set (the log file). Each row's tag carries the
// sequence number of its last line, so that a reader can take the lines it has not seen.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/FileEntry.h"
#include "repair/log/RepairLogFile.h"
#include "ui/Controls.h"

namespace mendwell {

// "2026-12-14 08:30:05" in local time.
std::string LocalTimeText(std::chrono::system_clock::time_point at);

class RepairLog {
 public:
  using Clock = std::chrono::system_clock;
  // The lines of one Add, each with its time.
  using Sink = std::function<void(const std::vector<RepairLogFile::Line>& lines)>;
  static constexpr size_t kMaxLines = 5000;

  explicit RepairLog(ui::ListView& page);

  void Add(Clock::time_point at, const std::string& text);
  void Add(const AlertLog& lines);
  // Every line from now on goes to sink too, as it comes (not folded), a batch per Add.
  void SetSink(Sink sink);

 private:
  ui::ListView& page;
  std::mutex mutex;  // one writer at a time: the fold must see the row it folds into
  Sink sink;
  std::string lastText;  // the text of the top row, before its fold
  uint64_t repeats = 0;  // how many times lastText came in a row
  uint64_t sequence = 0;
};

}  // namespace mendwell
