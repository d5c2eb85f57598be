// One repair per installation: an advisory lock on the installation folder itself, held
// until the process ends (the system lets it go then, however the process ends). POSIX
// locks the folder (flock); Windows, whose LockFileEx takes a file, not a folder, locks a
// file of its own there.
#pragma once

#include <string>

namespace mendwell {

enum class InstallLockResult {
  Held,   // this process holds the lock now
  Taken,  // another process holds it
  Failed, // the folder cannot be opened: nothing to lock (the start-up fails on its own)
};

// Takes the lock on folder and keeps it for the life of the process.
InstallLockResult LockInstallation(const std::string& folder);

}  // namespace mendwell
