// The log a player can send to support: zq5repair.log beside the configuration. Every
// repair, check and rollback appends its lines to it, each with its time. It never holds
// more than kKeptBytes: once a line would take it past them, the oldest lines go whole,
// down to kKeptBytes - kRoom. It is never opened through a link, and a failure to write it
// changes nothing of what it logs: the line is lost, the repair goes on.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fs/File.h"

namespace mendwell {

class RepairLogFile {
 public:
  static constexpr int64_t kKeptBytes = int64_t{1} << 20;
  // What a trim frees below kKeptBytes, so that the file is not rewritten for every line.
  static constexpr int64_t kRoom = int64_t{64} << 10;

  struct Line {
    std::string time;
    std::string text;
  };

  // Opens (or creates) folder/zq5repair.log and trims it when it holds more than kKeptBytes.
  explicit RepairLogFile(const std::string& folder);
  // "2026-12-14 08:30:05 text"; a line end in text is written as a blank.
  void Append(const std::string& time, const std::string& text);
  // Several lines with one write (a line longer than kKeptBytes - kRoom is cut).
  void Append(const std::vector<Line>& lines);
  // False when the file could not be opened: nothing is written.
  bool Open() const;

 private:
  // Keeps the last `keep` bytes of the file, from the first line that begins in them.
  void TrimLocked(int64_t keep);

  std::string folder;
  std::mutex mutex;
  File file;
};

// The log file of the installation, or none when the configuration turns it off.
std::shared_ptr<RepairLogFile> OpenRepairLogFile(const std::string& installDir, bool enabled);

}  // namespace mendwell
