#include "app/CheckCommand.h"

#include "fs/InstallLock.h"

namespace mendwell {

InstallCheckOutcome RunCheckCommand(const std::string& installDir, const std::string& torrentUrl,
                                    const StopRequest& stop) {
  // flock changes nothing in the folder; the lock is held until the process ends.
  if (LockInstallation(installDir) == InstallLockResult::Taken) {
    InstallCheckOutcome outcome;
    outcome.failure.emplace().kind = InstallCheckFailure::Kind::Locked;
    return outcome;
  }
  return CheckInstallation(installDir, torrentUrl, stop);
}

}  // namespace mendwell
