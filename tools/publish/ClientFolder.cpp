/*
 * Walks a client folder and collects its regular files with their sizes, plus the names of entries
 * it refuses to publish. Problems with the folder itself are reported as PublishError before the
 * walk starts. Both lists are sorted at the end, so the result does not depend on the order in
 * which the file system returns entries.
 */
#include "publish/ClientFolder.h"

#include <algorithm>

#include "publish/PublishError.h"

namespace mendwell::publish {

namespace fs = std::filesystem;

namespace {

bool IsExcluded(const fs::path& path, const std::vector<fs::path>& excluded) {
  std::error_code ec;
  // Both sides are made canonical so that different spellings of one path compare equal; the weak
  // form also accepts a file that does not exist yet.
  const fs::path absolute = fs::weakly_canonical(path, ec);
  return std::any_of(excluded.begin(), excluded.end(), [&](const fs::path& e) {
    std::error_code ec2;
    return fs::weakly_canonical(e, ec2) == absolute;
  });
}

}  // namespace

ClientFolderListing ListClientFolder(const fs::path& folder,
                                     const std::vector<fs::path>& excluded) {
  std::error_code ec;
  const auto status = fs::symlink_status(folder, ec);
  if (ec || !fs::exists(status))
    throw PublishError(ErrorKind::kBadInput, "client folder not found: " + folder.string());
  // Unlike the check above, this one follows links, so a link to a folder is accepted as the
  // client folder.
  if (!fs::is_directory(fs::status(folder, ec)))
    throw PublishError(ErrorKind::kBadInput, "not a folder: " + folder.string());

  ClientFolderListing listing;
  fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
  if (ec)
    throw PublishError(ErrorKind::kBadInput,
                       "cannot read folder " + folder.string() + ": " + ec.message());
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec)
      throw PublishError(ErrorKind::kBadInput,
                         "cannot read folder " + folder.string() + ": " + ec.message());
    const fs::path relative = it->path().lexically_relative(folder);
    const std::string relativeText = relative.generic_string();
    // Only depth 0 counts: a folder of this name deeper down is listed normally. Without disabling
    // recursion, continue would still descend into it.
    if (it.depth() == 0 && relative == kBackupFolderName) {
      if (it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    // The link test comes first because is_regular_file follows links and would accept a link to a
    // file.
    if (it->is_symlink(ec) || (!it->is_regular_file(ec) && !it->is_directory(ec))) {
      listing.skipped.push_back(relativeText);
      continue;
    }
    if (!it->is_regular_file(ec) || IsExcluded(it->path(), excluded)) continue;
    const auto size = static_cast<std::int64_t>(it->file_size(ec));
    if (ec)
      throw PublishError(ErrorKind::kBadInput,
                         "cannot read " + it->path().string() + ": " + ec.message());
    listing.files.push_back({relativeText, size});
    listing.totalSize += size;
  }
  std::sort(
      listing.files.begin(), listing.files.end(),
      [](const ClientFile& a, const ClientFile& b) { return a.relativePath < b.relativePath; });
  std::sort(listing.skipped.begin(), listing.skipped.end());
  // A folder with nothing but empty files ends here too.
  if (listing.totalSize == 0)
    throw PublishError(ErrorKind::kBadInput, "the client folder holds no data: " + folder.string());
  return listing;
}

}  // namespace mendwell::publish
