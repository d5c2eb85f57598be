/*
 * Splits a path into folder and last name, keeping the folder's handle for the next call. A failed
 * open is kept too, so further paths of that folder get the stored error without another try.
 */
#include "fs/FolderCursor.h"

#include <string_view>

#include "fs/PathText.h"

namespace mendwell {

const Folder* FolderCursor::Enter(const std::string& path, const char*& name,
                                  std::error_code& error) {
  const size_t cut = LastSeparatorOf(path);
  // The separator stays, so "/x" gives "/". Never empty, parent differs from folder on the first
  // call.
  const std::string_view parent =
      cut == std::string::npos ? std::string_view(".") : std::string_view(path).substr(0, cut + 1);
  name = path.c_str() + (cut == std::string::npos ? 0 : cut + 1);
  if (parent != folder) {
    folder.assign(parent);
    openError.clear();
    handle = Folder::OpenForLookups(folder, openError);
  }
  if (!handle.IsOpen()) {
    error = openError;
    return nullptr;
  }
  return &handle;
}

}  // namespace mendwell
