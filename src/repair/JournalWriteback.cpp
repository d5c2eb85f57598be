/*
 * Splits a growing file into ranges to start writing and older ones to drop from the page cache,
 * then issues those calls.
 */
#include "repair/JournalWriteback.h"

#include <fcntl.h>

namespace mendwell {

JournalWriteback::Due JournalWriteback::Grown(int64_t end) {
  Due due;
  if (end - handed >= kWritebackBytes) {
    due.start = {handed, end - handed};
    handed = end;
  }
  // Only bytes handed to the disk already, and a whole writeback's worth at a time.
  const int64_t keepFrom = handed - kCachedBytes;
  // Nothing is released until handed leads released by at least kCachedBytes + kWritebackBytes.
  if (keepFrom - released >= kWritebackBytes) {
    due.release = {released, keepFrom - released};
    released = keepFrom;
  }
  return due;
}

void JournalWriteback::Apply(int fd, const Due& due) {
  if (due.start.length > 0)
    ::sync_file_range(fd, due.start.offset, due.start.length, SYNC_FILE_RANGE_WRITE);
  // POSIX_FADV_DONTNEED leaves dirty pages cached, so the range must be written out first.
  if (due.release.length > 0 &&
      ::sync_file_range(
          fd, due.release.offset, due.release.length,
          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) == 0)
    ::posix_fadvise(fd, due.release.offset, due.release.length, POSIX_FADV_DONTNEED);
}

}  // namespace mendwell
