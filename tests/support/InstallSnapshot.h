// Everything in an installation, to compare before and after: kind, mode, link text, or
// length and a hash of the bytes of every entry (but the backup folder, or with the
// times and nothing left out).
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "repair/backups/BackupStore.h"
#include "support/TempDir.h"

namespace mendwell::test {

inline std::string BytesDigest(const std::string& bytes) {
  return std::to_string(bytes.size()) + " bytes #" +
         std::to_string(std::hash<std::string>{}(bytes));
}

// Every entry under the installation but the backup folder and the log file: kind, mode, link text,
// or length and a hash of the bytes (a short text when they differ).
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path& install) {
  std::map<std::string, std::string> entries;
  for (auto it = std::filesystem::recursive_directory_iterator(install);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    const std::string relative = it->path().lexically_relative(install).string();
    if (relative == kRepairLogFileName) continue;  // the log a repair keeps of itself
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

// Every entry of a folder tree, the folder itself included and nothing left out, with
// what lstat tells of it (kind, mode, owner, size, inode, modification and change times to
// the nanosecond) and, for a file, a hash of its bytes; for a link, its text. Two equal
// snapshots mean nothing in the tree was created, removed, written, cut, renamed or
// chmod-ed in between (the access times are left out: reading sets them).
inline std::map<std::string, std::string> StatSnapshot(const std::filesystem::path& root) {
  std::map<std::string, std::string> entries;
  auto add = [&](const std::filesystem::path& path, const std::string& relative) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      entries[relative] = "unreadable";
      return;
    }
    char facts[160];
    std::snprintf(facts, sizeof facts, "%04o %u:%u %lld bytes ino %llu m %lld.%09ld c %lld.%09ld",
                  static_cast<unsigned>(st.st_mode & 07777), static_cast<unsigned>(st.st_uid),
                  static_cast<unsigned>(st.st_gid), static_cast<long long>(st.st_size),
                  static_cast<unsigned long long>(st.st_ino),
                  static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec,
                  static_cast<long long>(st.st_ctim.tv_sec), st.st_ctim.tv_nsec);
    std::string text = facts;
    if (S_ISLNK(st.st_mode))
      text = "link " + text + " -> " + std::filesystem::read_symlink(path).string();
    else if (S_ISDIR(st.st_mode))
      text = "folder " + text;
    else if (S_ISREG(st.st_mode))
      text = "file " + text + " #" + std::to_string(std::hash<std::string>{}(ReadFile(path)));
    else
      text = "other " + text;
    entries[relative] = text;
  };
  add(root, ".");
  for (auto it = std::filesystem::recursive_directory_iterator(root);
       it != std::filesystem::recursive_directory_iterator(); ++it)
    add(it->path(), it->path().lexically_relative(root).string());
  return entries;
}

}  // namespace mendwell::test
