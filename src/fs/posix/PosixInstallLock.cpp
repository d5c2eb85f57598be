/*
 * Claims an installation folder for one process by an exclusive flock that does not wait; the
 * descriptor is deliberately left open on success, because closing it would release the lock.
 */
#include "fs/InstallLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace mendwell {

InstallLockResult LockInstallation(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return InstallLockResult::Failed;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return InstallLockResult::Held;  // fd stays open
  // Saved first because close may change errno, and only EWOULDBLOCK means that someone else holds
  // the lock.
  const int error = errno;
  ::close(fd);
  return error == EWOULDBLOCK ? InstallLockResult::Taken : InstallLockResult::Failed;
}

}  // namespace mendwell
