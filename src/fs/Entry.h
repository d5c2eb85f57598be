// What stands at a path: the facts a lookup gives, without opening it.
#pragma once

#include <cstdint>

#include "fs/FileAttributes.h"

namespace mendwell {

// Whether a lookup or an open goes through a link at the path's last part. Links in the
// folders above it are always followed, as any path lookup does.
enum class LinkRule : uint8_t {
  Follow,
  NoFollow,
};

enum class EntryKind : uint8_t {
  Regular,  // a regular file
  Folder,
  Link,   // a symbolic link (on Windows a reparse point): never entered by a walk
  Other,  // a pipe, socket or device
};

struct EntryInfo {
  EntryKind kind = EntryKind::Other;
  int64_t size = 0;  // Regular: its length in bytes
  FileAttributes attributes;
};

// Which file a path names, stable while the file exists: on POSIX the device and the
// inode, on Windows the volume's serial number and the file's id.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};

}  // namespace mendwell
