// The parts of Paths.h the standard library does the same way on every platform, given
// paths converted by PathOf.
#include <filesystem>

#include "fs/File.h"
#include "fs/PathText.h"
#include "fs/Paths.h"

namespace mendwell {

namespace stdfs = std::filesystem;

bool MakeFolders(const std::string& path, std::error_code& error) {
  stdfs::create_directories(PathOf(path), error);
  return !error;
}

std::optional<std::vector<char>> ReadWholeFile(const std::string& path, uint64_t limit) {
  std::error_code error;
  const File file =
      File::Open(path, {.access = FileAccess::Read, .links = LinkRule::Follow}, error);
  if (!file.IsOpen()) return std::nullopt;
  const std::optional<int64_t> size = file.Size(error);
  if (!size || static_cast<uint64_t>(*size) > limit) return std::nullopt;
  // One read at the size found; a file that changed meanwhile gives what it has.
  std::vector<char> bytes(static_cast<size_t>(*size));
  const std::optional<size_t> got = file.ReadUpTo(0, bytes.data(), bytes.size(), error);
  if (!got) return std::nullopt;
  bytes.resize(*got);
  return bytes;
}

std::string CurrentFolder() {
  std::error_code error;
  const stdfs::path current = stdfs::current_path(error);
  return error ? std::string() : Utf8Of(current);
}

std::optional<std::string> AbsolutePath(const std::string& path) {
  std::error_code error;
  const stdfs::path absolute = stdfs::absolute(PathOf(path), error);
  if (error) return std::nullopt;
  return Utf8Of(absolute);
}

std::optional<std::string> CanonicalPath(const std::string& path) {
  std::error_code error;
  const stdfs::path canonical = stdfs::canonical(PathOf(path), error);
  if (error) return std::nullopt;
  return Utf8Of(canonical);
}

std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  const stdfs::path root = PathOf(folder);
  std::error_code error;
  // The folder itself must be a real folder: a link could point anywhere.
  if (!stdfs::is_directory(stdfs::symlink_status(root, error))) return files;
  // Links to folders are listed as entries, never entered.
  for (auto it = stdfs::recursive_directory_iterator(
           root, stdfs::directory_options::skip_permission_denied, error);
       !error && it != stdfs::recursive_directory_iterator(); it.increment(error)) {
    const stdfs::file_status status = it->symlink_status(error);
    if (error) {
      error.clear();
      continue;
    }
    if (!stdfs::is_directory(status)) files.push_back(Utf8Of(it->path()));
  }
  return files;
}

}  // namespace mendwell
