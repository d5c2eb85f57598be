/*
 * Walks the check's verdict and the catalog side by side and opens each missing file of length 0
 * for writing, which is enough to create it. The first failure ends the walk, and files created
 * before it stay.
 */
#include "engine/EmptyFiles.h"

#include "fs/File.h"
#include "fs/PathText.h"
#include "fs/Paths.h"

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
    // A path that already holds something, whatever its kind or size, is left alone.
    if (file.kind != InstalledFile::Kind::Missing || file.expectedSize != 0) continue;
    const std::string path = verdict.FullPath(file);
    std::error_code error;
    if (!MakeFolders(ParentPath(path), error)) return failed(file, error);
    // The flags are asked for by the library's own file index: the position i does not count pad
    // files.
    const bool executable = static_cast<bool>(files.file_flags(catalog.files[i].index) &
                                              lt::file_storage::flag_executable);
    const OpenOptions create{
        .access = FileAccess::Write,
        .creation = FileCreation::CreateIfMissing,
        .regularOnly = false,
        .rights = executable ? NewFileRights::Program : NewFileRights::Everyone};
    // The opened file is a temporary, since there is nothing to write.
    if (!File::Open(path, create, error).IsOpen()) return failed(file, error);
  }
  return std::nullopt;
}

}  // namespace mendwell
