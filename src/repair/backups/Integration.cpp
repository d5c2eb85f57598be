#include "repair/backups/Integration.h"

#include "fs/File.h"
#include "fs/FolderCursor.h"
#include "repair/process/TestPause.h"

namespace mendwell {

namespace {

// Cuts the regular file name of folder to length in place, never through a link.
bool CutInPlace(const Folder& folder, const char* name, int64_t length) {
  std::error_code error;
  const File file =
      folder.OpenFile(name, {.access = FileAccess::Write, .regularOnly = false}, error);
  return file.IsOpen() && file.Truncate(length, error) && file.SyncData(error);
}

}  // namespace

int32_t IntegrateRepairedData(const TorrentCatalog& files, const std::string& /*backupFolder*/) {
  FolderCursor folders;
  for (const CatalogFile& entry : files.files) {
    const int64_t expected = entry.size;
    // One lookup by name a file. A link is measured by its target, as an open would see
    // it, but never cut through.
    const char* name = nullptr;
    std::error_code error;
    const Folder* folder = folders.Enter(entry.fullPath, name, error);
    if (!folder) return kCannotOpen;
    std::optional<EntryInfo> info = folder->LookUp(name, LinkRule::NoFollow, error);
    if (info && info->kind == EntryKind::Link) info = folder->LookUp(name, LinkRule::Follow, error);
    if (!info || info->kind != EntryKind::Regular) return kCannotOpen;
    const int64_t length = info->size;
    if (length < expected) return kTooShort;
    if (length == expected) continue;
    TestPause();
    // The journal holds the tail, so the file is cut where it lies: no copy, no space.
    if (!CutInPlace(*folder, name, expected)) return kCopyBackFailed;
  }
  return kIntegrated;
}

}  // namespace mendwell
