// Hand-made verdict entries for the plan tests.
#pragma once

#include <string>

#include "engine/CheckVerdict.h"

namespace mendwell::test {

// A regular file of the torrent, present with its expected length and mode 0644.
inline InstalledFile RightFile(const char* path, int64_t offset, int64_t size) {
  InstalledFile entry;
  entry.relativePath = path;
  entry.offset = offset;
  entry.expectedSize = size;
  entry.kind = InstalledFile::Kind::Regular;
  entry.sizeOnDisk = size;
  entry.attributes = {0644};
  return entry;
}

}  // namespace mendwell::test
