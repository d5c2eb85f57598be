// The log a player can send to support: zq5repair.log beside the configuration. Every
// repair, check and rollback appends its lines to it, each with its time. It keeps the last
// kKeptBytes (older lines dropped whole), is never opened through a link, and a failure to
// write it changes nothing of what it logs: the line is lost, the repair goes on.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "fs/NoFollowFile.h"

namespace mendwell {

class RepairLogFile {
 public:
  static constexpr int64_t kKeptBytes = int64_t{1} << 20;
  // The file grows this much past kKeptBytes before its oldest lines go.
  static constexpr int64_t kSlack = int64_t{64} << 10;

  // Opens (or creates) folder/zq5repair.log and drops what lies beyond its last kKeptBytes.
  explicit RepairLogFile(const std::string& folder);
  // "2026-12-14 08:30:05 text"; a line end in text is written as a blank.
  void Append(const std::string& time, const std::string& text);
  // False when the file could not be opened: nothing is written.
  bool Open() const;

 private:
  void TrimLocked();

  std::string folder;
  std::mutex mutex;
  UniqueFd file;
  int64_t size = 0;
};

// The log file of the installation, or none when the configuration turns it off.
std::shared_ptr<RepairLogFile> OpenRepairLogFile(const std::string& installDir, bool enabled);

}  // namespace mendwell
