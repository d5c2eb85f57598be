#include "FixUps.h"

#include <filesystem>
#include <stdexcept>

namespace bare {

namespace fs = std::filesystem;

namespace {

// The file's status without following a link; false when it is no regular file.
bool RegularFile(const fs::path& path, fs::file_status& status) {
  std::error_code ec;
  status = fs::symlink_status(path, ec);
  return !ec && fs::is_regular_file(status);
}

std::int64_t SizeOf(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return ec ? -1 : static_cast<std::int64_t>(size);
}

}  // namespace

int LiftReadOnlyBits(const std::vector<InstalledFile>& files) {
  int changed = 0;
  for (const InstalledFile& file : files) {
    fs::file_status status;
    if (!RegularFile(file.path, status)) continue;
    if ((status.permissions() & fs::perms::owner_write) != fs::perms::none) continue;
    std::error_code ec;
    fs::permissions(file.path, fs::perms::owner_write, fs::perm_options::add, ec);
    if (ec) throw std::runtime_error("cannot make " + file.path.string() + " writable");
    ++changed;
  }
  return changed;
}

int RemoveFilesCutToEmpty(const std::vector<InstalledFile>& files) {
  int removed = 0;
  for (const InstalledFile& file : files) {
    fs::file_status status;
    if (file.size == 0 || !RegularFile(file.path, status) || SizeOf(file.path) != 0) continue;
    std::error_code ec;
    fs::remove(file.path, ec);
    if (ec) throw std::runtime_error("cannot remove " + file.path.string());
    ++removed;
  }
  return removed;
}

int TrimOverlongFiles(const std::vector<InstalledFile>& files) {
  int trimmed = 0;
  for (const InstalledFile& file : files) {
    fs::file_status status;
    if (!RegularFile(file.path, status) || SizeOf(file.path) <= file.size) continue;
    std::error_code ec;
    fs::resize_file(file.path, static_cast<std::uintmax_t>(file.size), ec);
    if (ec) throw std::runtime_error("cannot trim " + file.path.string());
    ++trimmed;
  }
  return trimmed;
}

int RunFixUp(const std::string& name, const std::vector<InstalledFile>& files) {
  if (name == "lift-read-only") return LiftReadOnlyBits(files);
  if (name == "remove-cut-to-empty") return RemoveFilesCutToEmpty(files);
  if (name == "trim") return TrimOverlongFiles(files);
  throw std::invalid_argument("unknown fix-up " + name);
}

}  // namespace bare
