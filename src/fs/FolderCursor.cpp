/*
 * Splits a path into its folder and last name, and keeps that folder's descriptor open so that a
 * run of paths in one folder opens it once.
 */
#include "fs/FolderCursor.h"

#include <fcntl.h>

#include <cerrno>
#include <string_view>

#include "fs/FileHelpers.h"

namespace mendwell {

namespace {

#ifdef O_PATH
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;  // for lookups only
#else
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

}  // namespace

int FolderCursor::Enter(const std::string& path, const char*& name) {
  const size_t cut = path.rfind(kSeparator);
  // The separator stays with the parent: "a/b" gives "a/" and "b", "/b" gives "/", and a bare "b"
  // gives ".".
  const std::string_view parent =
      cut == std::string::npos ? std::string_view(".") : std::string_view(path).substr(0, cut + 1);
  name = path.c_str() + (cut == std::string::npos ? 0 : cut + 1);
  if (parent != folder) {
    folder.assign(parent);
    handle = UniqueFd(::open(folder.c_str(), kFolderFlags));
    openError = handle.Valid() ? 0 : errno;
  }
  // A folder that failed to open is not retried for the next path in it; its stored error is
  // reported again.
  if (!handle.Valid()) errno = openError;
  return handle.Get();
}

}  // namespace mendwell
