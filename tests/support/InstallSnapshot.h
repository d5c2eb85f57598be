// Everything in an installation, to compare before and after: kind, mode, link text, or
// length and a hash of the bytes of every entry but the backup folder.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "repair/BackupStore.h"
#include "support/TempDir.h"

namespace mendwell::test {

inline std::string BytesDigest(const std::string& bytes) {
  return std::to_string(bytes.size()) + " bytes #" +
         std::to_string(std::hash<std::string>{}(bytes));
}

// Every entry under the installation but the backup folder: kind, mode, link text, or
// length and a hash of the bytes (a short text when they differ).
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path& install) {
  std::map<std::string, std::string> entries;
  for (auto it = std::filesystem::recursive_directory_iterator(install);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    const std::string relative = it->path().lexically_relative(install).string();
    if (relative == kBackupFolderName) {
      it.disable_recursion_pending();
      continue;
    }
    struct stat st {};
    ::lstat(it->path().c_str(), &st);
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    if (S_ISLNK(st.st_mode))
      entries[relative] = "link -> " + std::filesystem::read_symlink(it->path()).string();
    else if (S_ISDIR(st.st_mode))
      entries[relative] = std::string("folder ") + mode;
    else
      entries[relative] = std::string("file ") + mode + " " + BytesDigest(ReadFile(it->path()));
  }
  return entries;
}

}  // namespace mendwell::test
