// Whether a path inside an installation is one of the repair's own entries beside the client
// (the configuration, the log, the backup folder and what lies in it).
#pragma once

#include <string_view>

#include "fs/InstallFolder.h"

namespace mendwell::test {

inline bool IsBesideClient(std::string_view relative) {
  for (std::string_view name : kEntriesBesideClient)
    if (relative == name ||
        (relative.size() > name.size() && relative.substr(0, name.size()) == name &&
         (relative[name.size()] == '/' || relative[name.size()] == '\\')))
      return true;
  return false;
}

}  // namespace mendwell::test
