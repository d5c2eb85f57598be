// The journal's pages in the page cache. Each kWritebackBytes written are handed to the disk
// at once, without waiting, so that the seal's sync finds little left; the bytes more than
// kCachedBytes behind the end are let go once the disk has them. Only a rollback reads the
// journal: kept whole, its hundreds of MiB would push the installation's own files out of
// the cache, and every write would take a page the system had to make ready, where later
// writes now reuse the pages let go (462 MiB written into new pages on this project's
// virtual machine: 1.05 s, into pages just freed: 0.11 s).
#pragma once

#include <cstdint>

#include "fs/File.h"
#include "repair/journal/JournalPlan.h"

namespace mendwell {

class JournalWriteback {
 public:
  static constexpr int64_t kWritebackBytes = int64_t{8} << 20;
  static constexpr int64_t kCachedBytes = int64_t{32} << 20;

  // What is due once the journal has grown.
  struct Due {
    ByteRange start;    // to hand to the disk
    ByteRange release;  // to wait for on the disk, then let go of
  };

  // start: the journal's length when the writing begins.
  explicit JournalWriteback(int64_t start) : handed(start), released(start) {}

  // Every byte before end is written.
  Due Grown(int64_t end);
  // Does what is due on the open journal. Its failures show in the seal's sync. Where the
  // platform has no such advice (Windows), nothing is done and the system's cache decides.
  static void Apply(const File& journal, const Due& due);

 private:
  int64_t handed;    // writeback started up to here
  int64_t released;  // let go of up to here
};

}  // namespace mendwell
