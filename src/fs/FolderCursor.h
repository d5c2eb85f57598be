// Looks files up by name inside their open folder instead of by their whole path (see
// Folder.h). Consecutive paths of one folder share one handle.
#pragma once

#include <string>
#include <system_error>

#include "fs/Folder.h"

namespace mendwell {

class FolderCursor {
 public:
  // The folder path lies in and, in name, the part after it (a pointer into path). The
  // folder is opened like a path lookup passes it (links in it are followed); null with
  // error set (NotFound, NotAFolder, AccessDenied...) when it cannot be, and again for
  // the next paths of that folder.
  const Folder* Enter(const std::string& path, const char*& name, std::error_code& error);

 private:
  std::string folder;
  Folder handle;
  std::error_code openError;
};

}  // namespace mendwell
