// What the POSIX files of this layer share; nothing outside fs/posix/ includes it.
#pragma once

#include <sys/stat.h>

#include <string>
#include <system_error>
#include <utility>

#include "fs/Entry.h"
#include "fs/File.h"
#include "fs/Folder.h"

namespace mendwell {

// The descriptors inside this layer's objects.
struct FileHandles {
  static File FileOf(int fd) { return File(fd); }
  static int Fd(const File& file) { return static_cast<int>(file.handle); }
  static Folder FolderOf(int fd, std::string path) { return Folder(fd, std::move(path)); }
  static int Fd(const Folder& folder) { return static_cast<int>(folder.handle); }
};

namespace posix {

// errno as an error of this layer.
std::error_code LastError();
// The open flags and the new file's mode of options.
int OpenFlags(const OpenOptions& options);
mode_t NewFileMode(NewFileRights rights);
// The file an open gave (fd, -1 on a failure), refused unless regular when options ask.
File AcceptOpened(int fd, const OpenOptions& options, std::error_code& error);
// The facts of a stat.
EntryInfo InfoOf(const struct stat& st);

}  // namespace posix
}  // namespace mendwell
