#include "repair/journal/JournalWriteback.h"

namespace mendwell {

JournalWriteback::Due JournalWriteback::Grown(int64_t end) {
  Due due;
  if (end - handed >= kWritebackBytes) {
    due.start = {handed, end - handed};
    handed = end;
  }
  // Only bytes handed to the disk already, and a whole writeback's worth at a time.
  const int64_t keepFrom = handed - kCachedBytes;
  if (keepFrom - released >= kWritebackBytes) {
    due.release = {released, keepFrom - released};
    released = keepFrom;
  }
  return due;
}

void JournalWriteback::Apply(const File& journal, const Due& due) {
  if (due.start.length > 0) journal.StartWriteback(due.start.offset, due.start.length);
  if (due.release.length > 0 && journal.AwaitWriteback(due.release.offset, due.release.length))
    journal.DropFromCache(due.release.offset, due.release.length);
}

}  // namespace mendwell
