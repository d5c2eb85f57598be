#include "repair/EarlyJournal.h"

#include <unordered_map>

namespace mendwell {

EarlyJournal::EarlyJournal(std::unique_ptr<JournalAppend> journal, int64_t budget)
    : journal(std::move(journal)), budget(budget), writer([this] { Write(); }) {}

EarlyJournal::~EarlyJournal() { Abandon(); }

void EarlyJournal::TakeBadPiece(const std::vector<CheckedSlice>& slices, const char* bytes) {
  std::unique_lock lock(mutex);
  room.wait(lock, [this] { return queuedBytes < kMaxQueuedBytes || closed; });
  if (closed || failed) return;
  int64_t size = 0;
  for (const CheckedSlice& slice : slices) size += slice.length;
  if (taken + size > budget) {
    closed = true;  // the free-space rule will refuse this repair: nothing more is kept
    return;
  }
  for (const CheckedSlice& slice : slices) {
    Piece piece;
    piece.file = slice.file;
    piece.offset = slice.offset;
    piece.bytes.assign(bytes + slice.at, bytes + slice.at + slice.length);
    if (announced.insert(slice.file).second) {
      const InstalledFile& fact = *slice.fact;
      piece.first = JournalFileState{fact.relativePath, JournalFileKind::Regular,
                                     fact.sizeOnDisk, fact.mode, {}};
    }
    pieces.push_back(std::move(piece));
  }
  taken += size;
  queuedBytes += size;
  lock.unlock();
  queued.notify_one();
}

void EarlyJournal::Write() {
  std::unordered_map<int, uint32_t> ids;  // catalog index -> journal id
  std::unique_lock lock(mutex);
  for (;;) {
    queued.wait(lock, [this] { return !pieces.empty() || draining || abandoned; });
    if (abandoned || pieces.empty()) return;
    Piece piece = std::move(pieces.front());
    pieces.pop_front();
    const bool skip = failed;
    lock.unlock();
    bool ok = true;
    if (!skip) {
      if (piece.first) {
        const std::optional<uint32_t> id = journal->FileId(*piece.first);
        ok = id.has_value();
        if (ok) ids[piece.file] = *id;
      }
      const auto id = ids.find(piece.file);
      ok = ok && id != ids.end() &&
           journal->AppendData(id->second, piece.offset, piece.bytes.data(),
                               static_cast<int64_t>(piece.bytes.size()));
    }
    lock.lock();
    if (!ok) failed = true;
    queuedBytes -= static_cast<int64_t>(piece.bytes.size());
    room.notify_all();
  }
}

void EarlyJournal::StopWriter(bool drain) {
  {
    std::lock_guard lock(mutex);
    closed = true;
    (drain ? draining : abandoned) = true;
  }
  queued.notify_all();
  room.notify_all();
  if (writer.joinable()) writer.join();
}

JournalWriteResult EarlyJournal::Finish(const JournalPlan& plan) {
  StopWriter(true);
  std::lock_guard lock(mutex);
  if (abandoned || finished) return JournalWriteResult{JournalWriteStatus::Refused, {}, {}, false};
  finished = true;
  if (failed) {
    journal->Discard();
    JournalWriteResult result;
    result.status = JournalWriteStatus::Failed;
    result.failedPath = journal->FailedPath();
    result.error = journal->FailedError();
    return result;
  }
  return journal->Complete(plan);
}

void EarlyJournal::Abandon() {
  StopWriter(false);
  std::lock_guard lock(mutex);
  if (finished) return;
  finished = true;
  journal->Discard();
}

int64_t EarlyJournal::BytesTaken() const {
  std::lock_guard lock(mutex);
  return taken;
}

}  // namespace mendwell
