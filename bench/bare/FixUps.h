// What a user of plain libtorrent (or another client) does by hand so that the library
// ends with a correct installation. Only regular files are touched, never through a link.
#pragma once

#include <string>
#include <vector>

#include "InstalledFiles.h"

namespace bare {

struct FixUpCounts {
  int madeWritable = 0;
  int removed = 0;
};

// Before the check, in one pass over the files:
// - liftReadOnly: the library cannot write into a read-only file (it stops with a file
//   error), so the owner's write bit is set;
// - removeCutToEmpty: the memory-mapped disk back end cannot map a file cut to 0 bytes whose
//   metainfo length is not 0 (the check stops with a file error), so such a file is removed
//   and the library creates it anew.
FixUpCounts FixUpsBeforeCheck(const std::vector<InstalledFile>& files, bool liftReadOnly,
                              bool removeCutToEmpty);

// After seeding: the library leaves files longer than their metainfo length as they are
// (unless it happens to write a piece into one), so they are cut to that length. Returns how
// many files were cut.
int TrimOverlongFiles(const std::vector<InstalledFile>& files);

// The names of the fix-ups, for the command line.
inline const std::vector<std::string> kFixUpNames = {"lift-read-only", "remove-cut-to-empty",
                                                     "trim"};

// Runs the named fix-up; returns how many files it changed.
int RunFixUp(const std::string& name, const std::vector<InstalledFile>& files);

}  // namespace bare
