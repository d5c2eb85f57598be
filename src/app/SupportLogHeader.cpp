#include "app/SupportLogHeader.h"

#include "app/Program.h"
#include "config/RepairConfig.h"
#include "engine/LibraryVersion.h"
#include "fs/SystemInfo.h"
#include "repair/log/SupportLogLines.h"

namespace mendwell {

std::vector<std::string> SupportLogHeader(const ui::RateLimits& caps) {
  const RepairConfig& config = GetRepairConfig();
  std::string program = ExecutableName();
  if (program.empty()) program = "mendwell";
  std::vector<std::string> lines = {
      ProgramLine(program + " " + ProgramVersion(), OperatingSystemText(), EngineLibraryVersion()),
      SettingsLine(config.infoRefreshInt, caps, config.fileState)};
  if (auto problem = ConfigFileProblemLine(config.fileState)) lines.push_back(std::move(*problem));
  return lines;
}

}  // namespace mendwell
