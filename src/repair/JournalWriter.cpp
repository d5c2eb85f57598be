// Writing the journal: a new one, or what a sealed one left behind lacks, then the seal.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <unordered_map>

#include "fs/FolderCursor.h"
#include "fs/NoFollowFile.h"
#include "repair/BackupStore.h"
#include "repair/JournalFormat.h"
#include "repair/UndoJournal.h"

namespace mendwell {
namespace {

using journal::Tag;

constexpr size_t kBufferSize = size_t{1} << 20;  // one write; stays in the CPU's caches
constexpr int64_t kWriteback = int64_t{8} << 20;
// A DATA record starts a new buffer rather than carry fewer bytes than this.
constexpr size_t kMinDataBytes = size_t{64} << 10;

// Appends records at the end of the journal through one large buffer, written in
// sequence, and keeps the crc32 of everything before the buffer's end. Each record has an
// owner: the path whose state or bytes it keeps. After a failure, FailedPath() names the
// owner of the record that could not be read or written.
class Appender {
 public:
  Appender(int fd, int64_t end, uint32_t running)
      : fd(fd),
        flushedEnd(end),
        running(running),
        buffer(kBufferSize),
        handedEnd(end),
        writtenEnd(end) {}

  bool Append(Tag tag, std::string_view payload, const std::string& owner) {
    const size_t size = journal::kHeaderSize + payload.size();
    if (size > kBufferSize) return Fail(owner);
    if (!MakeRoom(size)) return false;
    const uint32_t payloadCrc = journal::Crc(0, payload.data(), payload.size());
    char* record = buffer.data() + used;
    std::memcpy(record + journal::kHeaderSize, payload.data(), payload.size());
    Finish(tag, record, payloadCrc, payload.size(), owner);
    return true;
  }

  // The bytes of range read from source, as DATA records of fileId.
  bool AppendBytes(uint32_t fileId, int source, ByteRange range, const std::string& owner) {
    constexpr size_t kOverhead = journal::kHeaderSize + journal::kDataPrefixSize;
    while (range.length > 0) {
      if (!MakeRoom(kOverhead + kMinDataBytes)) return false;
      const size_t count =
          std::min(kBufferSize - used - kOverhead, static_cast<size_t>(range.length));
      char* record = buffer.data() + used;
      char* bytes = record + kOverhead;
      if (!ReadAllAt(source, bytes, count, range.offset)) return Fail(owner);
      const std::string prefix = journal::DataPrefix(fileId, range.offset);
      std::memcpy(record + journal::kHeaderSize, prefix.data(), prefix.size());
      const uint32_t payloadCrc =
          journal::Crc(journal::Crc(0, prefix.data(), prefix.size()), bytes, count);
      Finish(Tag::Data, record, payloadCrc, prefix.size() + count, owner);
      range.offset += static_cast<int64_t>(count);
      range.length -= static_cast<int64_t>(count);
    }
    return true;
  }

  // The seal record (owned by the journal), then everything written and made durable.
  bool Seal(const std::string& journalPath) {
    const auto sealedLength = static_cast<uint64_t>(flushedEnd) + used;
    if (!Append(Tag::Seal, journal::SealPayload(sealedLength, running), journalPath) || !Flush())
      return false;
    return ::fdatasync(fd) == 0 || Fail(journalPath);
  }

  const std::string& FailedPath() const { return failedPath; }

 private:
  bool MakeRoom(size_t bytes) { return kBufferSize - used >= bytes || Flush(); }

  bool Flush() {
    for (size_t done = 0; done < used;) {
      const ssize_t written =
          ::pwrite(fd, buffer.data() + done, used - done, flushedEnd + static_cast<int64_t>(done));
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return Fail(OwnerAt(done));
      done += static_cast<size_t>(written);
    }
    flushedEnd += static_cast<int64_t>(used);
    used = 0;
    StartWriteback();
    owners.clear();
    return true;
  }

  // Hands each kWriteback bytes to the disk as they are written, then waits for the bytes
  // handed before, so that the seal's sync has little left and few dirty pages pile up.
  // A failure here shows in that sync.
  void StartWriteback() {
    if (flushedEnd - handedEnd < kWriteback) return;
    ::sync_file_range(fd, handedEnd, flushedEnd - handedEnd, SYNC_FILE_RANGE_WRITE);
    if (handedEnd > writtenEnd)
      ::sync_file_range(
          fd, writtenEnd, handedEnd - writtenEnd,
          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    writtenEnd = handedEnd;
    handedEnd = flushedEnd;
  }

  // Puts the header before a payload already in the buffer.
  void Finish(Tag tag, char* record, uint32_t payloadCrc, size_t payloadSize,
              const std::string& owner) {
    const journal::Header header = journal::EncodeHeader(tag, payloadSize, payloadCrc);
    std::memcpy(record, header.data(), header.size());
    running = journal::RunningCrcAfter(running, header, payloadCrc, payloadSize);
    if (owners.empty() || owners.back().second != owner) owners.emplace_back(used, owner);
    used += header.size() + payloadSize;
  }

  // The owner of the record holding the buffer's byte at offset.
  const std::string& OwnerAt(size_t offset) const {
    auto it = std::upper_bound(owners.begin(), owners.end(), offset,
                               [](size_t at, const auto& owner) { return at < owner.first; });
    return std::prev(it)->second;
  }

  bool Fail(const std::string& path) {
    failedPath = path;
    return false;
  }

  int fd;
  int64_t flushedEnd;
  uint32_t running;  // crc32 of [0, flushedEnd + used)
  std::vector<char> buffer;
  size_t used = 0;
  int64_t handedEnd;                                   // bytes handed to the disk
  int64_t writtenEnd;                                  // bytes the disk has written
  std::vector<std::pair<size_t, std::string>> owners;  // buffer offset where each begins
  std::string failedPath;
};

// Sorts ranges and joins those that touch.
std::vector<ByteRange> Joined(std::vector<ByteRange> ranges) {
  std::sort(ranges.begin(), ranges.end(),
            [](const ByteRange& a, const ByteRange& b) { return a.offset < b.offset; });
  std::vector<ByteRange> joined;
  for (const ByteRange& range : ranges) {
    if (!joined.empty() && range.offset <= joined.back().End())
      joined.back().length = std::max(joined.back().End(), range.End()) - joined.back().offset;
    else
      joined.push_back(range);
  }
  return joined;
}

// The parts of wanted inside [0, limit) that held (joined) does not cover.
std::vector<ByteRange> Lacking(const std::vector<ByteRange>& wanted,
                               const std::vector<ByteRange>& held, int64_t limit) {
  std::vector<ByteRange> lacking;
  for (const ByteRange& range : wanted) {
    int64_t from = std::max<int64_t>(0, range.offset);
    const int64_t to = std::min(range.End(), limit);
    for (const ByteRange& have : held) {
      if (from >= to || have.offset >= to) break;
      if (have.End() <= from) continue;
      if (have.offset > from) lacking.push_back({from, have.offset - from});
      from = have.End();
    }
    if (from < to) lacking.push_back({from, to - from});
  }
  return lacking;
}

// What the journal holds so far: each path's first record and the ranges kept for it.
struct Holdings {
  std::unordered_map<std::string, uint32_t> ids;
  std::vector<JournalFileState> files;
  std::vector<std::vector<ByteRange>> ranges;  // by file id, joined
  std::set<std::string> folders;

  explicit Holdings(const journal::JournalContents& contents)
      : files(contents.files),
        ranges(contents.files.size()),
        folders(contents.folders.begin(), contents.folders.end()) {
    ids.reserve(files.size());
    for (uint32_t id = 0; id < files.size(); ++id) ids[files[id].relativePath] = id;
    for (const journal::DataRecord& data : contents.data)
      ranges[data.fileId].push_back({data.offset, data.length});
    for (auto& fileRanges : ranges) fileRanges = Joined(std::move(fileRanges));
  }
};

// Appends what the journal lacks of the plan; returns the path whose state or bytes
// could not be kept, empty on success.
std::string AppendPlan(const JournalPlan& plan, Holdings& holdings, Appender& out) {
  FolderCursor folders;  // files in torrent order: neighbours share their folder
  for (const std::string& folder : plan.createdFolders) {
    const std::string fullPath = plan.FullPath(folder);
    if (!journal::IsJournalPath(folder)) return fullPath;
    if (holdings.folders.insert(folder).second &&
        !out.Append(Tag::Folder, journal::FolderPayload(folder), fullPath))
      return out.FailedPath();
  }
  for (const PlannedFile& file : plan.files) {
    const std::string& relative = file.before.relativePath;
    const std::string fullPath = plan.FullPath(relative);
    if (!journal::IsJournalPath(relative)) return fullPath;
    auto [known, isNew] =
        holdings.ids.emplace(relative, static_cast<uint32_t>(holdings.files.size()));
    const uint32_t id = known->second;
    if (isNew) {
      if (!out.Append(Tag::File, journal::FilePayload(id, file.before), fullPath))
        return out.FailedPath();
      holdings.files.push_back(file.before);
      holdings.ranges.emplace_back();
    }
    // The first record of a path wins: bytes beyond its first size were never there.
    const JournalFileState& first = holdings.files[id];
    const int64_t limit = first.kind == JournalFileKind::Regular ? first.size : 0;
    const std::vector<ByteRange> lacking = Lacking(file.ranges, holdings.ranges[id], limit);
    if (lacking.empty()) continue;
    const char* name = nullptr;
    const int folder = folders.Enter(fullPath, name);
    UniqueFd source = folder < 0 ? UniqueFd() : OpenRegularFileAt(folder, name, O_RDONLY);
    if (!source.Valid()) return fullPath;
    int64_t bytes = 0;
    for (const ByteRange& range : lacking) bytes += range.length;
    AdviseSequentialRead(source.Get(), bytes);
    for (const ByteRange& range : lacking)
      if (!out.AppendBytes(id, source.Get(), range, fullPath)) return out.FailedPath();
    auto& held = holdings.ranges[id];
    held.insert(held.end(), lacking.begin(), lacking.end());
    held = Joined(std::move(held));
  }
  return {};
}

JournalWriteResult Outcome(JournalWriteStatus status, std::string path, JournalRefusal why = {}) {
  JournalWriteResult result;
  result.status = status;
  result.failedPath = std::move(path);
  result.refusal = std::move(why);
  return result;
}

bool IsRefusal(int error) {
  return error == ELOOP || error == EISDIR || error == EINVAL || error == ENOTDIR;
}

}  // namespace

JournalWriteResult WriteJournal(const JournalPlan& plan) {
  const std::string journalPath = JournalPathOf(plan.installDir);
  UniqueFd folder = journal::OpenBackupFolder(plan.installDir, true);
  if (!folder.Valid())
    return Outcome(JournalWriteStatus::Refused, plan.installDir + '/' + kBackupFolderName);
  UniqueFd file = OpenRegularFileAt(folder.Get(), kJournalFileName, O_RDWR | O_CREAT, 0600);
  if (!file.Valid()) {
    const bool refused = IsRefusal(errno);
    return Outcome(refused ? JournalWriteStatus::Refused : JournalWriteStatus::Failed, journalPath);
  }
  // The folder and the journal's name are durable before anything relies on them.
  if (!SyncFolder(plan.installDir) || ::fsync(folder.Get()) != 0)
    return Outcome(JournalWriteStatus::Failed, journalPath);

  const std::optional<JournalOwner> owner = OwnerOf(plan.installDir, plan.infoHash);
  if (!owner) return Outcome(JournalWriteStatus::Failed, plan.installDir);
  journal::JournalContents before =
      journal::ReadOwnJournal(file.Get(), plan.installDir, plan.infoHash);
  if (before.state == JournalState::Damaged)
    return Outcome(JournalWriteStatus::Damaged, journalPath, before.refusal);
  if (before.state == JournalState::Foreign)
    return Outcome(JournalWriteStatus::Foreign, journalPath, before.refusal);
  const bool extended = before.state == JournalState::Sealed;
  if (!extended) before = {};  // never sealed: written anew
  // A torn tail after the last seal goes; nothing of the installation relied on it.
  if (::ftruncate(file.Get(), before.sealedEnd) != 0)
    return Outcome(JournalWriteStatus::Failed, journalPath);

  Appender out(file.Get(), before.sealedEnd, before.sealedCrc);
  Holdings holdings(before);
  std::string failedPath;
  if (before.sealedEnd == 0 && !out.Append(Tag::Head, journal::HeadPayload(*owner), journalPath))
    failedPath = out.FailedPath();
  if (failedPath.empty()) failedPath = AppendPlan(plan, holdings, out);
  if (failedPath.empty() && !out.Seal(journalPath)) failedPath = out.FailedPath();
  if (failedPath.empty()) {
    JournalWriteResult sealed = Outcome(JournalWriteStatus::Sealed, {});
    sealed.extended = extended;
    return sealed;
  }

  // Back to what was sealed before, which frees the space this run took.
  if (before.sealedEnd == 0)
    ::unlinkat(folder.Get(), kJournalFileName, 0);
  else
    ::ftruncate(file.Get(), before.sealedEnd);
  return Outcome(JournalWriteStatus::Failed, failedPath);
}

FileStepResult ReplaceLinksWithFiles(const JournalPlan& plan) {
  for (const PlannedFile& file : plan.files) {
    if (file.before.kind != JournalFileKind::Link) continue;
    const std::string fullPath = plan.FullPath(file.before.relativePath);
    struct stat st {};
    // unlink removes the link itself, never what it points at.
    if (::lstat(fullPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
        ::unlink(fullPath.c_str()) != 0)
      return {false, fullPath};
    if (!OpenRegularFile(fullPath, O_WRONLY | O_CREAT, 0666).Valid()) return {false, fullPath};
  }
  return {};
}

}  // namespace mendwell
