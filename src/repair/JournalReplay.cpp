// Replaying the journal: the installation as it was before the first unfinished repair.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "fs/FileHelpers.h"
#include "fs/Paths.h"
#include "fs/InstallFolder.h"
#include "fs/NoFollowFile.h"
#include "repair/HandOverMark.h"
#include "repair/JournalFormat.h"
#include "repair/UndoJournal.h"

namespace mendwell {
namespace {

using journal::DataRecord;

// Upper bound of a single read and write in CopyBack; longer records go back in several rounds.
constexpr size_t kCopyBuffer = size_t{4} << 20;

// Counts separators, so "a" has depth 0 and "a/b/c" has depth 2; RemoveCreatedFolders sorts by
// this.
size_t Depth(const std::string& relativePath) {
  return static_cast<size_t>(std::count(relativePath.begin(), relativePath.end(), '/'));
}

// The text of a link; empty when path is no link.
std::string LinkText(const std::string& path) {
  // readlink writes no terminating zero and returns the length or -1, so the buffer is cut to that
  // length, or to nothing on failure.
  std::string text(4096, '\0');
  const ssize_t length = ::readlink(path.c_str(), text.data(), text.size());
  text.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return text;
}

// Opens an installed regular file for writing. A file of the caller's whose owner write
// bit is clear gets it first; the recorded mode is set again after the bytes.
UniqueFd OpenForRestore(const std::string& fullPath) {
  // Opened without O_TRUNC, because the journal keeps only the ranges that could change: all other
  // bytes must survive from the file on disk.
  UniqueFd fd = OpenRegularFile(fullPath, O_WRONLY);
  if (fd.Valid() || errno != EACCES) return fd;
  struct stat st {};
  // chmod follows links, so lstat first makes sure that a regular file is at the path. A mode of
  // 0444 becomes 0644 here.
  if (::lstat(fullPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      ::chmod(fullPath.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0)
    return {};
  return OpenRegularFile(fullPath, O_WRONLY);
}

// Puts files back one by one; a failure is remembered and the next file is tried.
class Restorer {
 public:
  Restorer(const std::string& installDir, int journalFd)
      : installDir(installDir), journalFd(journalFd) {}

  void RestoreRegular(const JournalFileState& state, const std::vector<DataRecord>& data) {
    const std::string fullPath = FullPath(state.relativePath);
    UniqueFd file = OpenForRestore(fullPath);
    if (!file.Valid()) return Fail(fullPath);
    for (const DataRecord& record : data) {
      if (!CopyBack(record, file.Get())) return Fail(fullPath);
    }
    if (::ftruncate(file.Get(), state.size) != 0 ||
        ::fchmod(file.Get(), state.attributes.value) != 0 || ::fdatasync(file.Get()) != 0)
      Fail(fullPath);
  }

  void RestoreLink(const JournalFileState& state) {
    const std::string fullPath = FullPath(state.relativePath);
    struct stat st {};
    if (::lstat(fullPath.c_str(), &st) == 0) {
      // A link that already has the recorded text is left alone, so replaying a second time
      // changes nothing here.
      if (S_ISLNK(st.st_mode) && LinkText(fullPath) == state.linkTarget) return;
      // A folder is never removed to make room for the link; anything else, such as the regular
      // file that replaced it, is unlinked.
      if (S_ISDIR(st.st_mode) || ::unlink(fullPath.c_str()) != 0) return Fail(fullPath);
    } else if (errno != ENOENT) {
      return Fail(fullPath);
    }
    if (::symlink(state.linkTarget.c_str(), fullPath.c_str()) != 0) return Fail(fullPath);
    changedFolders.insert(ParentOfRelativePath(state.relativePath));
  }

  // A file the repair created goes; a folder in its place is none of the repair's.
  void RemoveCreatedFile(const JournalFileState& state) {
    const std::string fullPath = FullPath(state.relativePath);
    struct stat st {};
    if (::lstat(fullPath.c_str(), &st) != 0) {
      // A file that is already gone is the wanted state, for example after an earlier replay that
      // stopped halfway.
      if (errno != ENOENT) Fail(fullPath);
      return;
    }
    if (S_ISDIR(st.st_mode)) return;
    if (::unlink(fullPath.c_str()) != 0) return Fail(fullPath);
    changedFolders.insert(ParentOfRelativePath(state.relativePath));
  }

  // Folders the repair created go when empty, deepest first.
  void RemoveCreatedFolders(std::vector<std::string> folders) {
    // Children must go before their parents, since rmdir takes only empty folders: "a/b/c" (depth
    // 2), then "a/b", then "a".
    std::stable_sort(folders.begin(), folders.end(),
                     [](const auto& a, const auto& b) { return Depth(a) > Depth(b); });
    for (const std::string& folder : folders) {
      const std::string fullPath = FullPath(folder);
      if (::rmdir(fullPath.c_str()) == 0) {
        changedFolders.insert(ParentOfRelativePath(folder));
      } else if (errno != ENOENT && errno != ENOTEMPTY && errno != EEXIST && errno != ENOTDIR) {
        Fail(fullPath);
      }
    }
  }

  // Makes the links and removals durable.
  void SyncChangedFolders() {
    // The set gives each folder one sync, however many entries changed in it.
    for (const std::string& folder : changedFolders) {
      const std::string fullPath = folder.empty() ? installDir : FullPath(folder);
      UniqueFd fd(::open(fullPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (!fd.Valid()) {
        if (errno != ENOENT) Fail(fullPath);  // a folder removed after a change in it
      } else if (::fsync(fd.Get()) != 0) {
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
    return installDir + '/' + relativePath;
  }

  void Fail(const std::string& path) {
    // Only the first failure is kept; it is the path that Result reports.
    if (failedPath.empty()) failedPath = path;
  }

  bool CopyBack(const DataRecord& record, int file) {
    // Allocates on the first call only; later records reuse the same buffer.
    buffer.resize(kCopyBuffer);
    for (int64_t done = 0; done < record.length;) {
      // A record of 6 MiB goes back as 4 MiB and then 2 MiB, with done moving both the journal and
      // the file offset.
      const auto count = static_cast<size_t>(
          std::min<int64_t>(static_cast<int64_t>(buffer.size()), record.length - done));
      if (!ReadAllAt(journalFd, buffer.data(), count, record.journalOffset + done) ||
          !WriteAllAt(file, buffer.data(), count, record.offset + done))
        return false;
      done += static_cast<int64_t>(count);
    }
    return true;
  }

  // A reference, and below it a descriptor that is not closed here: the caller keeps both alive
  // while the Restorer is in use.
  const std::string& installDir;
  int journalFd;
  std::vector<char> buffer;
  std::set<std::string> changedFolders;  // relative; "" is the installation folder
  std::string failedPath;
};

// Replays the journal of installDir; to salvage, also the records before the damage of a
// journal refused with a salvage.
ReplayResult Replay(const std::string& installDir, bool toSalvage) {
  const std::string journalPath = JournalPathOf(installDir);
  journal::OpenedJournal opened = journal::OpenJournalToRead(installDir);
  if (!opened.file.Valid()) {
    if (opened.refusal == JournalState::None) return {ReplayStatus::NoJournal, {}, {}};
    return {ReplayStatus::Damaged, journalPath, opened.why};
  }
  // The whole journal, and whose it is, are validated before the first byte goes back.
  const journal::JournalContents contents = journal::ReadOwnJournal(
      opened.folder.Get(), opened.file.Get(), installDir, std::nullopt, toSalvage);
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
  Restorer restorer(installDir, opened.file.Get());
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
  UniqueFd folder = journal::OpenBackupFolder(installDir, false);
  if (!folder.Valid()) return errno == ENOENT;
  if (::unlinkat(folder.Get(), kJournalFileName, 0) != 0 && errno != ENOENT) return false;
  // The journal goes first: a mark left alone is only the leftover of a deletion. Both go
  // once the installation is right (integrated or restored), so one sync serves them.
  return journal::RemoveHandOverMark(folder.Get(), false) && ::fsync(folder.Get()) == 0;
}

ReplayResult RollBackJournal(const std::string& installDir) {
  const ReplayResult result = ReplayJournal(installDir);
  // The backup folder the journal emptied goes too (one holding anything else stays).
  if (result.status == ReplayStatus::Restored && DeleteJournal(installDir))
    RemoveEmptyFolder(installDir + kSeparator + kBackupFolderName);
  return result;
}

ReplayResult SalvageJournal(const std::string& installDir) {
  const ReplayResult result = Replay(installDir, true);
  if (result.status == ReplayStatus::Restored) DeleteJournal(installDir);
  return result;
}

}  // namespace mendwell
