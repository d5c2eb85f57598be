/*
 * Appends a command's lines, stamped with the local time, to the installation's log file, and
 * drops them when none was opened.
 */
#include "app/CommandLog.h"

#include "config/RepairConfig.h"
#include "repair/log/RepairLog.h"
#include "repair/log/RepairLogFile.h"

namespace mendwell {

CommandLog::CommandLog(const std::string& installDir)
    : file(OpenRepairLogFile(installDir, GetRepairConfig().repairLog)) {}

void CommandLog::Line(const std::string& text) {
  if (file) file->Append(LocalTimeText(RepairLog::Clock::now()), text);
}

}  // namespace mendwell
