// Looks files up by name inside their open folder instead of by their whole path: a
// path lookup walks every folder of the path again, which is most of the cost of a stat
// or an open over tens of thousands of small files. Consecutive paths of one folder share
// one handle. POSIX only.
#pragma once

#include <string>

#include "fs/NoFollowFile.h"

namespace mendwell {

class FolderCursor {
 public:
  // The handle of the folder path lies in and, in name, the part after it (a pointer
  // into path). The folder is opened like a path lookup passes it (links in it are
  // followed); -1 with errno set (ENOENT, ENOTDIR, EACCES...) when it cannot be.
  int Enter(const std::string& path, const char*& name);

 private:
  std::string folder;
  UniqueFd handle;
  int openError = 0;
};

}  // namespace mendwell
