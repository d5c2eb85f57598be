// Writing the journal: a new one, or what a sealed one left behind lacks, then the seal.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>

#include "fs/File.h"
#include "fs/FileError.h"
#include "fs/Folder.h"
#include "fs/FolderCursor.h"
#include "fs/InstallFolder.h"
#include "fs/PathText.h"
#include "fs/Paths.h"
#include "repair/journal/HandOverMark.h"
#include "repair/journal/JournalAppend.h"
#include "repair/journal/JournalBatch.h"
#include "repair/journal/JournalLocation.h"
#include "repair/journal/JournalOwnerCheck.h"
#include "repair/journal/JournalReader.h"
#include "repair/journal/JournalRecords.h"
#include "repair/journal/JournalTail.h"
#include "repair/journal/UndoJournal.h"

namespace mendwell {
namespace {

using journal::Tag;

constexpr size_t kBufferSize = size_t{1} << 20;  // one write; stays in the CPU's caches
// A DATA record starts a new buffer rather than carry fewer bytes than this.
constexpr size_t kMinDataBytes = size_t{64} << 10;
// The most bytes of one DATA record the check's threads write.
constexpr size_t kMaxCheckedDataBytes = size_t{1} << 20;

// Appends records at the end of the journal through one large buffer, written in
// sequence, and keeps the crc32 of everything before the buffer's end. Each record has an
// owner: the path whose state or bytes it keeps. After a failure, FailedPath() names the
// owner of the record that could not be read or written.
class Appender {
 public:
  Appender(const File& journal, int64_t end, uint32_t running)
      : journal(journal), flushedEnd(end), running(running), buffer(kBufferSize), writeback(end) {}

  bool Append(Tag tag, std::string_view payload, const std::string& owner) {
    const size_t size = journal::kHeaderSize + payload.size();
    if (size > kBufferSize) return Fail(owner, std::make_error_code(std::errc::invalid_argument));
    if (!MakeRoom(size)) return false;
    const uint32_t payloadCrc = journal::Crc(0, payload.data(), payload.size());
    char* record = buffer.data() + used;
    std::memcpy(record + journal::kHeaderSize, payload.data(), payload.size());
    Finish(tag, record, payloadCrc, payload.size(), owner);
    return true;
  }

  // The bytes of range, as DATA records of fileId; fill(out, count, offset, error) puts the
  // range's bytes from offset into out.
  template <typename Fill>
  bool AppendBytes(uint32_t fileId, ByteRange range, const std::string& owner, Fill&& fill) {
    constexpr size_t kOverhead = journal::kHeaderSize + journal::kDataPrefixSize;
    while (range.length > 0) {
      if (!MakeRoom(kOverhead + kMinDataBytes)) return false;
      const size_t count =
          std::min(kBufferSize - used - kOverhead, static_cast<size_t>(range.length));
      char* record = buffer.data() + used;
      char* bytes = record + kOverhead;
      std::error_code error;
      if (!fill(bytes, count, range.offset, error)) return Fail(owner, error);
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
    lastSeal = {static_cast<int64_t>(sealedLength), running};
    if (!Append(Tag::Seal, journal::SealPayload(sealedLength, running), journalPath) || !Flush())
      return false;
    std::error_code error;
    if (!journal.SyncData(error)) return Fail(journalPath, error);
    // Every byte is on the disk: until a rollback reads it, the journal holds no cache.
    journal.DropFromCache(0, 0);
    return true;
  }

  const std::string& FailedPath() const { return failedPath; }
  std::error_code FailedError() const { return failedError; }
  const JournalSeal& LastSeal() const { return lastSeal; }

  // The journal's length with what is buffered, and the crc32 of those bytes.
  int64_t End() const { return flushedEnd + static_cast<int64_t>(used); }
  uint32_t Running() const { return running; }
  // With nothing buffered: the journal grew to end elsewhere (its bytes' crc32 is crc).
  void Rebase(int64_t end, uint32_t crc) {
    flushedEnd = end;
    writeback = JournalWriteback(end);
    running = crc;
  }

  bool Flush() {
    for (size_t done = 0; done < used;) {
      std::error_code error;
      const std::optional<size_t> written = journal.WriteSomeAt(
          flushedEnd + static_cast<int64_t>(done), buffer.data() + done, used - done, error);
      if (!written) return Fail(OwnerAt(done), error);
      done += *written;
    }
    flushedEnd += static_cast<int64_t>(used);
    used = 0;
    JournalWriteback::Apply(journal, writeback.Grown(flushedEnd));
    owners.clear();
    return true;
  }

 private:
  bool MakeRoom(size_t bytes) { return kBufferSize - used >= bytes || Flush(); }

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

  bool Fail(const std::string& path, const std::error_code& error) {
    failedError = error;
    failedPath = path;
    return false;
  }

  const File& journal;
  int64_t flushedEnd;
  uint32_t running;  // crc32 of [0, flushedEnd + used)
  std::vector<char> buffer;
  size_t used = 0;
  JournalWriteback writeback;
  std::vector<std::pair<size_t, std::string>> owners;  // buffer offset where each begins
  std::string failedPath;
  std::error_code failedError;
  JournalSeal lastSeal;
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

// What the journal holds so far: each path's id, the bytes its first record says were
// there, and the ranges kept for it. A path is held once, as the key of ids.
struct Holdings {
  std::unordered_map<std::string, uint32_t> ids;
  std::vector<const std::string*> paths;       // by file id: the key of ids
  std::vector<int64_t> limits;                 // by file id
  std::vector<std::vector<ByteRange>> ranges;  // by file id; joined only by Join
  std::set<std::string> folders;

  explicit Holdings(const journal::JournalContents& contents)
      : folders(contents.folders.begin(), contents.folders.end()) {
    ids.reserve(contents.files.size());
    for (uint32_t id = 0; id < contents.files.size(); ++id) {
      const JournalFileState& file = contents.files[id];
      const auto known = ids.insert_or_assign(file.relativePath, id).first;
      paths.push_back(&known->first);
      limits.push_back(LimitOf(file));
      ranges.emplace_back();
    }
    for (const journal::DataRecord& data : contents.data)
      ranges[data.fileId].push_back({data.offset, data.length});
  }

  // The id of the path's first record: a new one for a path not held yet.
  std::pair<uint32_t, bool> Add(const JournalFileState& first) {
    auto [known, isNew] = ids.emplace(first.relativePath, static_cast<uint32_t>(paths.size()));
    if (isNew) {
      paths.push_back(&known->first);
      limits.push_back(LimitOf(first));
      ranges.emplace_back();
    }
    return {known->second, isNew};
  }
  // Takes back the path added last.
  void DropLast() {
    ids.erase(*paths.back());
    paths.pop_back();
    limits.pop_back();
    ranges.pop_back();
  }

  // Bytes beyond a path's first size were never there: the first record of a path wins.
  static int64_t LimitOf(const JournalFileState& first) {
    return first.kind == JournalFileKind::Regular ? first.size : 0;
  }

  void Join() {
    for (auto& fileRanges : ranges) fileRanges = Joined(std::move(fileRanges));
  }
  int64_t Limit(uint32_t id) const { return limits[id]; }
};

// A path no journal may name: the repair refuses to keep it.
std::error_code NotAJournalPath() { return std::make_error_code(std::errc::invalid_argument); }

JournalWriteResult Outcome(JournalWriteStatus status, std::string path, JournalRefusal why = {}) {
  JournalWriteResult result;
  result.status = status;
  result.failedPath = std::move(path);
  result.refusal = std::move(why);
  return result;
}

// A link or something else than a file in the journal's place (or its folder's).
bool IsRefusal(const std::error_code& error) {
  switch (FaultOf(error)) {
    case FileFault::LinkInTheWay:
    case FileFault::IsAFolder:
    case FileFault::NotAFile:
    case FileFault::NotAFolder:
      return true;
    default:
      return false;
  }
}

}  // namespace

struct JournalAppend::State {
  std::string installDir;
  std::string journalPath;
  Folder folder;
  File file;
  int64_t sealedBefore = 0;  // bytes sealed when it was opened
  bool extends = false;
  bool sealed = false;  // by Complete
  Appender out;
  Holdings holdings;
  std::string failedPath;
  std::error_code failedError;
  // While the check's threads append (AppendChecked), under `appending`: the end they
  // share, and the journal id of each file by the check's number for it.
  std::mutex appending;
  // One write at a time: the file system takes the file's lock for each write anyway, and
  // threads spin on it in the kernel, where they sleep on this one.
  std::mutex writing;
  std::optional<JournalTail> tail;
  std::vector<uint32_t> checkedIds;  // kNoCheckedId: none yet
  static constexpr uint32_t kNoCheckedId = UINT32_MAX;

  State(std::string installDir, Folder folder, File file, const journal::JournalContents& before,
        bool extends)
      : installDir(std::move(installDir)),
        journalPath(JournalPathOf(this->installDir)),
        folder(std::move(folder)),
        file(std::move(file)),
        sealedBefore(before.sealedEnd),
        extends(extends),
        out(this->file, before.sealedEnd, before.sealedCrc),
        holdings(before) {}

  bool Failed(std::string path, const std::error_code& error) {
    if (failedPath.empty()) {
      failedPath = std::move(path);
      failedError = error;
    }
    return false;
  }
  bool OutFailed() { return Failed(out.FailedPath(), out.FailedError()); }

  std::string FullPath(const std::string& relative) const {
    return PathInside(installDir, relative);
  }

  // The end the check's threads share starts after everything buffered so far.
  bool StartTail() {
    if (tail) return true;
    if (!out.Flush()) return OutFailed();
    tail.emplace(out.End(), out.Running());
    return true;
  }
  // The threads are done: the buffered appends go on after their bytes.
  bool EndTail() {
    if (!tail) return true;
    const bool settled = tail->Settled();
    if (settled) out.Rebase(tail->End(), tail->Crc());
    tail.reset();
    std::vector<uint32_t>().swap(checkedIds);
    return settled || Failed(journalPath, std::make_error_code(std::errc::io_error));
  }

  // Under `appending`: the records of the check's slices, put in batch, and the journal
  // ids of the files new to it; false with the failure noted.
  bool AddChecked(const std::vector<CheckedSlice>& slices, const char* bytes,
                  journal::RecordBatch& batch) {
    for (const CheckedSlice& slice : slices) {
      const auto file = static_cast<size_t>(slice.file);
      if (file >= checkedIds.size()) checkedIds.resize(file + 1, kNoCheckedId);
      if (checkedIds[file] == kNoCheckedId) {
        const InstalledFile& fact = *slice.fact;
        const JournalFileState before{
            fact.relativePath, JournalFileKind::Regular, fact.sizeOnDisk, fact.attributes, {}};
        if (!journal::IsJournalPath(before.relativePath))
          return Failed(FullPath(before.relativePath), NotAJournalPath());
        const auto [id, added] = holdings.Add(before);
        if (added) batch.AddRecord(Tag::File, journal::FilePayload(id, before));
        checkedIds[file] = id;
      }
      const uint32_t id = checkedIds[file];
      const int64_t end = std::min(slice.offset + slice.length, holdings.Limit(id));
      if (end <= slice.offset) continue;
      holdings.ranges[id].push_back({slice.offset, end - slice.offset});
      for (int64_t at = slice.offset; at < end;) {
        const auto count = static_cast<size_t>(std::min<int64_t>(kMaxCheckedDataBytes, end - at));
        batch.AddData(id, at, bytes + slice.at + static_cast<size_t>(at - slice.offset), count);
        at += static_cast<int64_t>(count);
      }
    }
    return true;
  }

  // Appends what the journal lacks of the plan; false with the failure noted.
  bool AppendPlan(const JournalPlan& plan) {
    holdings.Join();
    FolderCursor folders;  // files in torrent order: neighbours share their folder
    for (const std::string& folder : plan.createdFolders) {
      const std::string fullPath = plan.FullPath(folder);
      if (!journal::IsJournalPath(folder)) return Failed(fullPath, NotAJournalPath());
      if (holdings.folders.insert(folder).second &&
          !out.Append(Tag::Folder, journal::FolderPayload(folder), fullPath))
        return OutFailed();
    }
    for (const PlannedFile& file : plan.files) {
      const std::optional<uint32_t> id = FileId(file.before);
      if (!id) return false;
      const std::string& relative = file.before.relativePath;
      const std::vector<ByteRange> lacking =
          Lacking(file.ranges, holdings.ranges[*id], holdings.Limit(*id));
      if (lacking.empty()) continue;
      const std::string fullPath = plan.FullPath(relative);
      const char* name = nullptr;
      std::error_code error;
      const Folder* parent = folders.Enter(fullPath, name, error);
      int64_t bytes = 0;
      for (const ByteRange& range : lacking) bytes += range.length;
      const File source =
          parent ? parent->OpenFile(name, {.sequentialBytes = bytes}, error) : File();
      if (!source.IsOpen()) return Failed(fullPath, error);
      for (const ByteRange& range : lacking) {
        const auto read = [&](char* into, size_t count, int64_t offset, std::error_code& failed) {
          if (source.ReadAt(offset, into, count, failed)) return true;
          if (!failed) failed = std::make_error_code(std::errc::io_error);  // it got shorter
          return false;
        };
        if (!out.AppendBytes(*id, range, fullPath, read)) return OutFailed();
      }
      auto& held = holdings.ranges[*id];
      held.insert(held.end(), lacking.begin(), lacking.end());
      held = Joined(std::move(held));
    }
    return true;
  }

  std::optional<uint32_t> FileId(const JournalFileState& state) {
    const std::string& relative = state.relativePath;
    if (!journal::IsJournalPath(relative)) {
      Failed(FullPath(relative), NotAJournalPath());
      return std::nullopt;
    }
    const auto [id, isNew] = holdings.Add(state);
    if (!isNew) return id;
    if (!out.Append(Tag::File, journal::FilePayload(id, state), FullPath(relative))) {
      holdings.DropLast();
      OutFailed();
      return std::nullopt;
    }
    return id;
  }
};

JournalAppend::JournalAppend(std::unique_ptr<State> state) : state(std::move(state)) {}
JournalAppend::~JournalAppend() = default;

std::unique_ptr<JournalAppend> JournalAppend::Open(const std::string& installDir,
                                                   const std::string& infoHash,
                                                   JournalWriteResult& why) {
  const std::string journalPath = JournalPathOf(installDir);
  std::error_code error;
  Folder folder = journal::OpenBackupFolder(installDir, true, error);
  if (!folder.IsOpen()) {
    why = Outcome(JournalWriteStatus::Refused, BackupFolderPathOf(installDir));
    return nullptr;
  }
  constexpr OpenOptions kJournal{.access = FileAccess::ReadWrite,
                                  .creation = FileCreation::OpenExisting,
                                  .rights = NewFileRights::OwnerOnly};
  File file = folder.OpenFile(kJournalFileName, kJournal, error);
  // A hand-over mark without its journal is the leftover of a deletion: it goes first, so
  // that it never speaks for the new journal.
  if (!file.IsOpen() && FaultOf(error) == FileFault::NotFound) {
    if (!journal::RemoveHandOverMark(folder, error)) {
      why = Outcome(JournalWriteStatus::Failed,
                    PathInside(BackupFolderPathOf(installDir), kHandOverMarkFileName));
      why.error = error;
      return nullptr;
    }
    OpenOptions create = kJournal;
    create.creation = FileCreation::CreateIfMissing;
    file = folder.OpenFile(kJournalFileName, create, error);
  }
  if (!file.IsOpen()) {
    why = Outcome(IsRefusal(error) ? JournalWriteStatus::Refused : JournalWriteStatus::Failed,
                  journalPath);
    why.error = error;
    return nullptr;
  }
  // The folder and the journal's name are durable before anything relies on them.
  if (!SyncFolder(installDir, error) || !folder.Sync(error)) {
    why = Outcome(JournalWriteStatus::Failed, journalPath);
    why.error = error;
    return nullptr;
  }

  const std::optional<JournalOwner> owner = OwnerOf(installDir, infoHash);
  if (!owner) {
    why = Outcome(JournalWriteStatus::Failed, installDir);
    return nullptr;
  }
  journal::JournalContents before =
      journal::ReadOwnJournal(folder, file, installDir, infoHash);
  if (before.state == JournalState::Damaged) {
    why = Outcome(JournalWriteStatus::Damaged, journalPath, before.refusal);
    return nullptr;
  }
  if (before.state == JournalState::Foreign) {
    why = Outcome(JournalWriteStatus::Foreign, journalPath, before.refusal);
    return nullptr;
  }
  const bool extends = before.state == JournalState::Sealed;
  if (!extends) before = {};  // never sealed: written anew
  // A torn tail after the last seal goes; nothing of the installation relied on it.
  if (!file.Truncate(before.sealedEnd, error)) {
    why = Outcome(JournalWriteStatus::Failed, journalPath);
    why.error = error;
    return nullptr;
  }
  auto state =
      std::make_unique<State>(installDir, std::move(folder), std::move(file), before, extends);
  if (before.sealedEnd == 0 &&
      !state->out.Append(Tag::Head, journal::HeadPayload(*owner), journalPath)) {
    why = Outcome(JournalWriteStatus::Failed, journalPath);
    return nullptr;
  }
  return std::unique_ptr<JournalAppend>(new JournalAppend(std::move(state)));
}

bool JournalAppend::Extends() const { return state->extends; }

bool JournalAppend::AppendChecked(const std::vector<CheckedSlice>& slices, const char* bytes) {
  State& s = *state;
  thread_local journal::RecordBatch batch;
  batch.Clear();
  int64_t place = 0;
  const InstalledFile* owner = nullptr;  // the file named when the write fails
  {
    std::lock_guard lock(s.appending);
    if (!s.failedPath.empty() || !s.StartTail() || !s.AddChecked(slices, bytes, batch))
      return false;
    if (batch.Empty()) return true;
    place = s.tail->Reserve(batch.Size());
    owner = slices.front().fact;
  }
  // Outside the lock: the crc of the bytes and the write, beside the other threads'.
  const uint32_t crc = batch.Encode();
  bool written = false;
  std::error_code error;
  {
    std::lock_guard one(s.writing);
    written = batch.WriteAt(s.file, place, error);
  }
  JournalWriteback::Due due;
  {
    std::lock_guard lock(s.appending);
    if (!written) return s.Failed(s.FullPath(owner->relativePath), error);
    due = s.tail->Written(place, batch.Size(), crc);
  }
  JournalWriteback::Apply(s.file, due);
  return true;
}

void JournalAppend::CheckedBytesDone() {
  std::lock_guard lock(state->appending);
  state->EndTail();
}

JournalWriteResult JournalAppend::Complete(const JournalPlan& plan) {
  {
    std::lock_guard lock(state->appending);
    state->EndTail();
  }
  if (state->failedPath.empty() && state->AppendPlan(plan) && !state->out.Seal(state->journalPath))
    state->OutFailed();
  if (state->failedPath.empty()) {
    state->sealed = true;
    JournalWriteResult sealed = Outcome(JournalWriteStatus::Sealed, {});
    sealed.extended = state->extends;
    sealed.seal = state->out.LastSeal();
    return sealed;
  }
  Discard();
  JournalWriteResult failed = Outcome(JournalWriteStatus::Failed, state->failedPath);
  failed.error = state->failedError;
  return failed;
}

void JournalAppend::Discard() {
  if (state->sealed) return;
  // Back to what was sealed before, which frees the space this run took.
  std::error_code error;
  if (state->sealedBefore == 0)
    state->folder.RemoveFile(kJournalFileName, error);
  else
    state->file.Truncate(state->sealedBefore, error);
}

const std::string& JournalAppend::FailedPath() const { return state->failedPath; }
std::error_code JournalAppend::FailedError() const { return state->failedError; }

JournalWriteResult WriteJournal(const JournalPlan& plan) {
  JournalWriteResult why;
  std::unique_ptr<JournalAppend> journal = JournalAppend::Open(plan.installDir, plan.infoHash, why);
  return journal ? journal->Complete(plan) : why;
}

bool MarkHandOver(const std::string& installDir, const JournalSeal& seal) {
  std::error_code error;
  const Folder folder = journal::OpenBackupFolder(installDir, false, error);
  return folder.IsOpen() && journal::WriteHandOverMark(folder, seal, error);
}

FileStepResult ReplaceLinksWithFiles(const JournalPlan& plan) {
  for (const PlannedFile& file : plan.files) {
    if (file.before.kind != JournalFileKind::Link) continue;
    const std::string fullPath = plan.FullPath(file.before.relativePath);
    std::error_code error;
    // The link itself goes, never what it points at.
    const std::optional<EntryInfo> info = LookUp(fullPath, LinkRule::NoFollow, error);
    if (info && info->kind == EntryKind::Link && !RemoveFile(fullPath, error))
      return {false, fullPath};
    constexpr OpenOptions kEmptyFile{.access = FileAccess::Write,
                                     .creation = FileCreation::CreateIfMissing};
    if (!File::Open(fullPath, kEmptyFile, error).IsOpen()) return {false, fullPath};
  }
  return {};
}

}  // namespace mendwell
