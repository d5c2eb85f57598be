#include "repair/Integration.h"

#include <fcntl.h>
#include <unistd.h>

#include "fs/FileHelpers.h"

namespace mendwell {

namespace {

// Cuts a regular file to length in place, never through a link.
bool CutInPlace(const std::string& path, int64_t length) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool cut = ::ftruncate(fd, static_cast<off_t>(length)) == 0 && ::fdatasync(fd) == 0;
  ::close(fd);
  return cut;
}

}  // namespace

int32_t IntegrateRepairedData(const FileList& list, const std::string& /*backupFolder*/) {
  for (const auto& [index, entry] : list) {
    const std::string& path = entry.path;
    const int64_t expected = entry.size;
    const std::optional<int64_t> size = OpenableFileSize(path);  // one open a file
    if (!size) return kCannotOpen;
    const int64_t length = *size;
    if (length < expected) return kTooShort;
    if (length == expected) continue;
    // The journal holds the tail, so the file is cut where it lies: no copy, no space.
    if (!CutInPlace(path, expected)) return kCopyBackFailed;
  }
  return kIntegrated;
}

}  // namespace mendwell
