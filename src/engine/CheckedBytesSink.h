// Where the check hands the installed bytes a repair will change, as it reads them: those
// of every piece found bad and the tails beyond a file's length. Whoever keeps them (the
// repair's undo journal) need not read the installation again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/CheckVerdict.h"

namespace mendwell {

// Bytes of one installed file as the check read them.
struct CheckedSlice {
  int file = -1;                         // catalog index
  const InstalledFile* fact = nullptr;   // what the check found at its path; valid during the call
  int64_t offset = 0;                    // in the file
  int64_t length = 0;                    // bytes read: only those that exist on disk
  size_t at = 0;                         // where they lie in the piece's bytes
};

class CheckedBytesSink {
 public:
  virtual ~CheckedBytesSink() = default;
  // Called from the check's reader threads: once per bad piece holding bytes of regular
  // files, and for each block of a tail. bytes holds the slices' bytes; neither is kept
  // after the call. May block while earlier bytes are written.
  virtual void TakeBytes(const std::vector<CheckedSlice>& slices, const char* bytes) = 0;
};

}  // namespace mendwell
