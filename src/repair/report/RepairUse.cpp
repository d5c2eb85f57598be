#include "repair/report/RepairUse.h"

#include "fs/FolderCursor.h"
#include "fs/PathText.h"
#include "fs/Paths.h"

namespace mendwell {

namespace {

// A file the repair writes in place: writable, or read-only in a way the repair may lift.
// Looked up inside its open folder: most files share one with the file before them.
bool CanWriteFile(FolderCursor& folders, const std::string& path, std::error_code& error) {
  const char* name = nullptr;
  const Folder* folder = folders.Enter(path, name, error);
  return folder && folder->MayWrite(name, error);
}

// True when the repair changes the file: it is no regular file, its length is wrong, or a
// piece it lies in is bad.
bool RepairChanges(const InstalledFile& file, const CheckVerdict& verdict) {
  return file.kind != InstalledFile::Kind::Regular || file.sizeOnDisk != file.expectedSize ||
         BytesInGoodPieces(file.offset, file.expectedSize, verdict.pieceLength,
                           verdict.goodPieces) < file.expectedSize;
}

}  // namespace

std::optional<CheckFailure> FirstPathTheRepairCannotUse(const CheckVerdict& verdict) {
  FolderCursor folders;
  for (const InstalledFile& file : verdict.files) {
    if (file.kind == InstalledFile::Kind::Other)
      return CheckFailure{
          CheckFailure::Kind::NotAFile, file.relativePath,
          file.folder ? std::make_error_code(std::errc::is_a_directory) : std::error_code()};
    if (!RepairChanges(file, verdict)) continue;
    std::error_code error;
    if (file.kind == InstalledFile::Kind::Regular) {
      if (!CanWriteFile(folders, verdict.FullPath(file), error))
        return CheckFailure{CheckFailure::Kind::Write, file.relativePath, error};
      continue;
    }
    // The path is created or replaced: the nearest folder that exists must take it.
    std::string folder = ParentPath(verdict.FullPath(file));
    while (!LookUp(folder, LinkRule::NoFollow) && HasRelativePart(folder))
      folder = ParentPath(folder);
    const std::optional<EntryInfo> found = LookUp(folder, LinkRule::Follow);
    if (!found || found->kind != EntryKind::Folder)
      return CheckFailure{CheckFailure::Kind::NotAFile, file.relativePath,
                          std::make_error_code(std::errc::not_a_directory)};
    if (!MayWriteInFolder(folder, error))
      return CheckFailure{CheckFailure::Kind::Write, file.relativePath, error};
  }
  return std::nullopt;
}

}  // namespace mendwell
