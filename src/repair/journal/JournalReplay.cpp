// Replaying the journal: the installation as it was before the first unfinished repair.
#include <algorithm>
#include <set>

#include "fs/File.h"
#include "fs/FileError.h"
#include "fs/FileHelpers.h"
#include "fs/Folder.h"
#include "fs/InstallFolder.h"
#include "fs/PathText.h"
#include "fs/Paths.h"
#include "repair/journal/HandOverMark.h"
#include "repair/journal/JournalLocation.h"
#include "repair/journal/JournalOwnerCheck.h"
#include "repair/journal/JournalReader.h"
#include "repair/journal/UndoJournal.h"

namespace mendwell {
namespace {

using journal::DataRecord;

constexpr size_t kCopyBuffer = size_t{4} << 20;

size_t Depth(const std::string& relativePath) {
  return static_cast<size_t>(std::count(relativePath.begin(), relativePath.end(), '/'));
}

// Opens an installed regular file for writing. A read-only file of the caller's has its
// read-only state lifted first; the recorded attributes are set again after the bytes.
File OpenForRestore(const std::string& fullPath) {
  constexpr OpenOptions kToWrite{.access = FileAccess::Write};
  std::error_code error;
  File file = File::Open(fullPath, kToWrite, error);
  if (file.IsOpen() || error.value() != static_cast<int>(std::errc::permission_denied) ||
      error.category() != std::generic_category())
    return file;
  const std::optional<EntryInfo> info = LookUp(fullPath, LinkRule::NoFollow, error);
  if (!info || info->kind != EntryKind::Regular ||
      !SetAttributes(fullPath, WithoutReadOnly(info->attributes), error))
    return {};
  return File::Open(fullPath, kToWrite, error);
}

// Puts files back one by one; a failure is remembered and the next file is tried.
class Restorer {
 public:
  Restorer(const std::string& installDir, const File& journal)
      : installDir(installDir), journal(journal) {}

  void RestoreRegular(const JournalFileState& state, const std::vector<DataRecord>& data) {
    const std::string fullPath = FullPath(state.relativePath);
    const File file = OpenForRestore(fullPath);
    if (!file.IsOpen()) return Fail(fullPath);
    for (const DataRecord& record : data) {
      if (!CopyBack(record, file)) return Fail(fullPath);
    }
    std::error_code error;
    if (!file.Truncate(state.size, error) || !file.SetAttributes(state.attributes, error) ||
        !file.SyncData(error))
      Fail(fullPath);
  }

  void RestoreLink(const JournalFileState& state) {
    const std::string fullPath = FullPath(state.relativePath);
    std::error_code error;
    if (const std::optional<EntryInfo> info = LookUp(fullPath, LinkRule::NoFollow, error)) {
      if (info->kind == EntryKind::Link && ReadLink(fullPath) == state.linkTarget) return;
      if (info->kind == EntryKind::Folder || !RemoveFile(fullPath, error)) return Fail(fullPath);
    } else if (FaultOf(error) != FileFault::NotFound) {
      return Fail(fullPath);
    }
    if (!MakeLink(state.linkTarget, fullPath, error)) return Fail(fullPath);
    changedFolders.insert(ParentOfRelativePath(state.relativePath));
  }

  // A file the repair created goes; a folder in its place is none of the repair's.
  void RemoveCreatedFile(const JournalFileState& state) {
    const std::string fullPath = FullPath(state.relativePath);
    std::error_code error;
    const std::optional<EntryInfo> info = LookUp(fullPath, LinkRule::NoFollow, error);
    if (!info) {
      if (FaultOf(error) != FileFault::NotFound) Fail(fullPath);
      return;
    }
    if (info->kind == EntryKind::Folder) return;
    if (!RemoveFile(fullPath, error)) return Fail(fullPath);
    changedFolders.insert(ParentOfRelativePath(state.relativePath));
  }

  // Folders the repair created go when empty, deepest first.
  void RemoveCreatedFolders(std::vector<std::string> folders) {
    std::stable_sort(folders.begin(), folders.end(),
                     [](const auto& a, const auto& b) { return Depth(a) > Depth(b); });
    for (const std::string& folder : folders) {
      const std::string fullPath = FullPath(folder);
      switch (RemoveEmptyFolder(fullPath)) {
        case FolderRemoval::Removed:
          changedFolders.insert(ParentOfRelativePath(folder));
          break;
        case FolderRemoval::Kept:
          break;
        case FolderRemoval::Failed:
          Fail(fullPath);
          break;
      }
    }
  }

  // Makes the links and removals durable.
  void SyncChangedFolders() {
    for (const std::string& folder : changedFolders) {
      const std::string fullPath = folder.empty() ? installDir : FullPath(folder);
      std::error_code error;
      const Folder open = Folder::Open(fullPath, error);
      if (!open.IsOpen()) {
        // Gone is fine: a folder removed after a change in it.
        if (FaultOf(error) != FileFault::NotFound) Fail(fullPath);
      } else if (!open.Sync(error)) {
        Fail(fullPath);
      }
    }
  }

  ReplayResult Result() const {
    if (failedPath.empty()) return {ReplayStatus::Restored, {}, {}};
    return {ReplayStatus::Failed, failedPath, {}};
  }

 private:
  std::string FullPath(const std::string& relativePath) const {
    return PathInside(installDir, relativePath);
  }

  void Fail(const std::string& path) {
    if (failedPath.empty()) failedPath = path;
  }

  bool CopyBack(const DataRecord& record, const File& file) {
    buffer.resize(kCopyBuffer);
    std::error_code error;
    for (int64_t done = 0; done < record.length;) {
      const auto count = static_cast<size_t>(
          std::min<int64_t>(static_cast<int64_t>(buffer.size()), record.length - done));
      if (!journal.ReadAt(record.journalOffset + done, buffer.data(), count, error) ||
          !file.WriteAt(record.offset + done, buffer.data(), count, error))
        return false;
      done += static_cast<int64_t>(count);
    }
    return true;
  }

  const std::string& installDir;
  const File& journal;
  std::vector<char> buffer;
  std::set<std::string> changedFolders;  // relative; "" is the installation folder
  std::string failedPath;
};

// Replays the journal of installDir; to salvage, also the records before the damage of a
// journal refused with a salvage.
ReplayResult Replay(const std::string& installDir, bool toSalvage) {
  const std::string journalPath = JournalPathOf(installDir);
  journal::OpenedJournal opened = journal::OpenJournalToRead(installDir);
  if (!opened.file.IsOpen()) {
    if (opened.refusal == JournalState::None) return {ReplayStatus::NoJournal, {}, {}};
    return {ReplayStatus::Damaged, journalPath, opened.why};
  }
  // The whole journal, and whose it is, are validated before the first byte goes back.
  const journal::JournalContents contents = journal::ReadOwnJournal(
      opened.folder, opened.file, installDir, std::nullopt, toSalvage);
  const bool salvaging = toSalvage && contents.state == JournalState::Damaged &&
                         contents.refusal.salvage && contents.refusal.salvage->verifiedEnd > 0;
  if (contents.state == JournalState::Damaged && !salvaging)
    return {ReplayStatus::Damaged, journalPath, contents.refusal};
  if (contents.state == JournalState::Foreign)
    return {ReplayStatus::Foreign, journalPath, contents.refusal};
  if (contents.state != JournalState::Sealed && !salvaging)
    return {ReplayStatus::NoJournal, {}, {}};

  std::vector<std::vector<DataRecord>> dataByFile(contents.files.size());
  for (const DataRecord& record : contents.data) dataByFile[record.fileId].push_back(record);
  Restorer restorer(installDir, opened.file);
  for (size_t id = 0; id < contents.files.size(); ++id) {
    const JournalFileState& state = contents.files[id];
    switch (state.kind) {
      case JournalFileKind::Regular:
        restorer.RestoreRegular(state, dataByFile[id]);
        break;
      case JournalFileKind::Link:
        restorer.RestoreLink(state);
        break;
      case JournalFileKind::Missing:
        restorer.RemoveCreatedFile(state);
        break;
    }
  }
  restorer.RemoveCreatedFolders(contents.folders);
  restorer.SyncChangedFolders();
  ReplayResult result = restorer.Result();
  if (salvaging) {
    result.refusal = contents.refusal;
    result.salvaged = true;
  }
  return result;
}

}  // namespace

ReplayResult ReplayJournal(const std::string& installDir) { return Replay(installDir, false); }

bool DeleteJournal(const std::string& installDir) {
  std::error_code error;
  const Folder folder = journal::OpenBackupFolder(installDir, false, error);
  if (!folder.IsOpen()) return FaultOf(error) == FileFault::NotFound;
  if (!folder.RemoveFile(kJournalFileName, error) && FaultOf(error) != FileFault::NotFound)
    return false;
  // The journal goes first: a mark left alone is only the leftover of a deletion. Both go
  // once the installation is right (integrated or restored), so one sync serves them.
  return journal::RemoveHandOverMark(folder, error, false) && folder.Sync(error);
}

ReplayResult RollBackJournal(const std::string& installDir) {
  const ReplayResult result = ReplayJournal(installDir);
  // The backup folder the journal emptied goes too (one holding anything else stays).
  if (result.status == ReplayStatus::Restored && DeleteJournal(installDir))
    RemoveEmptyFolder(BackupFolderPathOf(installDir));
  return result;
}

ReplayResult SalvageJournal(const std::string& installDir) {
  const ReplayResult result = Replay(installDir, true);
  if (result.status == ReplayStatus::Restored) DeleteJournal(installDir);
  return result;
}

}  // namespace mendwell
