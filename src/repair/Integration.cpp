#include "repair/Integration.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fs/FolderCursor.h"
#include "repair/TestPause.h"

namespace mendwell {

namespace {

// Cuts the regular file name of folder to length in place, never through a link.
bool CutInPlace(int folder, const char* name, int64_t length) {
  const int fd = ::openat(folder, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool cut = ::ftruncate(fd, static_cast<off_t>(length)) == 0 && ::fdatasync(fd) == 0;
  ::close(fd);
  return cut;
}

}  // namespace

int32_t IntegrateRepairedData(const TorrentCatalog& files, const std::string& /*backupFolder*/) {
  FolderCursor folders;
  for (const CatalogFile& entry : files.files) {
    const int64_t expected = entry.size;
    // One lookup by name a file. A link is measured by its target, as an open would see
    // it, but never cut through.
    const char* name = nullptr;
    const int folder = folders.Enter(entry.fullPath, name);
    struct stat st {};
    if (folder < 0 || ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return kCannotOpen;
    if (S_ISLNK(st.st_mode) && ::fstatat(folder, name, &st, 0) != 0) return kCannotOpen;
    if (!S_ISREG(st.st_mode)) return kCannotOpen;
    const int64_t length = st.st_size;
    if (length < expected) return kTooShort;
    if (length == expected) continue;
    TestPause();
    // The journal holds the tail, so the file is cut where it lies: no copy, no space.
    if (!CutInPlace(folder, name, expected)) return kCopyBackFailed;
  }
  return kIntegrated;
}

}  // namespace mendwell
