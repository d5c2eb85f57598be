/*
 * Compares each listed file's size and mode on disk with the metainfo and changes only those that
 * differ, returning counts. The first failing change throws, so earlier files stay changed.
 */
#include "FixUps.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace bare {

namespace {

// The file's status without following a link; false when it is no regular file. One
// system call a file: the fix-ups walk every file of the metainfo.
bool RegularFile(const InstalledFile& file, struct stat& status) {
  // A missing file fails lstat and also gives false, so callers skip it.
  return ::lstat(file.path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Reads errno, so call it straight after the failed system call.
[[noreturn]] void Fail(const char* what, const InstalledFile& file) {
  throw std::runtime_error(std::string("cannot ") + what + " " + file.path.string() + ": " +
                           std::strerror(errno));
}

}  // namespace

FixUpCounts FixUpsBeforeCheck(const std::vector<InstalledFile>& files, bool liftReadOnly,
                              bool removeCutToEmpty) {
  FixUpCounts counts;
  for (const InstalledFile& file : files) {
    struct stat status {};
    if (!RegularFile(file, status)) continue;
    // A file whose listed size is 0 is rightly empty and stays.
    if (removeCutToEmpty && status.st_size == 0 && file.size > 0) {
      if (::unlink(file.path.c_str()) != 0) Fail("remove", file);
      ++counts.removed;
      continue;
    }
    if (liftReadOnly && !(status.st_mode & S_IWUSR)) {
      // The mask drops the file type bits and keeps the rest: 0100444 becomes 0644.
      if (::chmod(file.path.c_str(), (status.st_mode & 07777) | S_IWUSR) != 0)
        Fail("make writable", file);
      ++counts.madeWritable;
    }
  }
  return counts;
}

int TrimOverlongFiles(const std::vector<InstalledFile>& files) {
  int trimmed = 0;
  for (const InstalledFile& file : files) {
    struct stat status {};
    if (!RegularFile(file, status) || status.st_size <= file.size) continue;
    // truncate needs write permission, so read-only bits must be lifted beforehand. With 100
    // listed, 120 bytes become 100; shorter files were skipped above.
    if (::truncate(file.path.c_str(), file.size) != 0) Fail("trim", file);
    ++trimmed;
  }
  return trimmed;
}

int RunFixUp(const std::string& name, const std::vector<InstalledFile>& files) {
  if (name == "lift-read-only") return FixUpsBeforeCheck(files, true, false).madeWritable;
  if (name == "remove-cut-to-empty") return FixUpsBeforeCheck(files, false, true).removed;
  if (name == "trim") return TrimOverlongFiles(files);
  throw std::invalid_argument("unknown fix-up " + name);
}

}  // namespace bare
