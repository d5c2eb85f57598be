/*
 * Gives front ends one place to ask about the process, the version, the installation folder and
 * the configuration. The functions hold no state and forward to the layers below; only
 * UseInstallation does work on its argument first.
 */
#include "app/Program.h"

#include "app/Version.h"
#include "config/RepairConfig.h"
#include "fs/PathText.h"
#include "fs/Paths.h"
#include "fs/SystemInfo.h"
#include "repair/process/FreedMemory.h"

namespace mendwell {

void PrepareProcess() { BoundHeapArenas(); }

const char* ProgramVersion() { return MENDWELL_VERSION; }

bool InstalledWithoutClient() { return IsSystemProgramFolder(ExecutableDir()); }

std::string ExecutableFolder() { return ExecutableDir(); }

void UseInstallation(const std::string& dir) {
  if (dir.empty()) return;
  // Stops at one character so that the root folder stays "/"; "/srv/game/" loses its last
  // separator and becomes "/srv/game".
  std::string absolute = NormalPath(AbsolutePath(dir).value_or(std::string()));
  while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
  SetInstallDirOverride(absolute);
}

std::string InstallationFolder() { return GetRepairConfig().GetExeDir(); }
std::string MetainfoUrl() { return GetRepairConfig().GetTorrentUrl(); }
std::string MetainfoFileName() { return GetRepairConfig().GetTorrentSavename(); }

std::chrono::milliseconds RefreshInterval() {
  return std::chrono::milliseconds(GetRepairConfig().infoRefreshInt);
}

ui::RateLimits ConfiguredRateLimits() { return GetRepairConfig().rateLimits; }

}  // namespace mendwell
