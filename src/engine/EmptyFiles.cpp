#include "engine/EmptyFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace mendwell {

bool LibraryNeedNotLook(const lt::file_storage& files) {
  for (const lt::file_index_t i : files.file_range())
    if (files.file_flags(i) & lt::file_storage::flag_symlink) return false;
  return true;
}

std::optional<TorrentFileError> CreateMissingEmptyFiles(const CheckVerdict& verdict,
                                                        const TorrentCatalog& catalog,
                                                        const lt::file_storage& files) {
  const auto failed = [](const InstalledFile& file, const std::error_code& error) {
    return TorrentFileError{file.relativePath, error, error.message()};
  };
  for (size_t i = 0; i < verdict.files.size() && i < catalog.files.size(); ++i) {
    const InstalledFile& file = verdict.files[i];
    if (file.kind != InstalledFile::Kind::Missing || file.expectedSize != 0) continue;
    const std::filesystem::path path = verdict.FullPath(file);
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return failed(file, ec);
    const bool executable = static_cast<bool>(files.file_flags(catalog.files[i].index) &
                                              lt::file_storage::flag_executable);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                          executable ? 0777 : 0666);
    if (fd < 0) return failed(file, {errno, std::generic_category()});
    ::close(fd);
  }
  return std::nullopt;
}

}  // namespace mendwell
