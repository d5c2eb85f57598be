// The lines a command leaves in the installation's log file (zq5repair.log), each with the
// time it was written, when the configuration keeps one. Writing it never fails a command.
#pragma once

#include <memory>
#include <string>

namespace mendwell {

class RepairLogFile;  // repair/log/RepairLogFile.h

class CommandLog {
 public:
  explicit CommandLog(const std::string& installDir);
  void Line(const std::string& text);

 private:
  std::shared_ptr<RepairLogFile> file;
};

}  // namespace mendwell
