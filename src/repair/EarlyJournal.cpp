#include "repair/EarlyJournal.h"

#include <unordered_map>

namespace mendwell {

EarlyJournal::EarlyJournal(std::unique_ptr<JournalAppend> journal, int64_t budget)
    : journal(std::move(journal)), budget(budget), writer([this] { Write(); }) {}

EarlyJournal::~EarlyJournal() { Abandon(); }

void EarlyJournal::TakeBytes(const std::vector<CheckedSlice>& slices, const char* bytes) {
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
    Slice kept;
    kept.file = slice.file;
    kept.offset = slice.offset;
    kept.bytes.assign(bytes + slice.at, bytes + slice.at + slice.length);
    if (announced.insert(slice.file).second) {
      const InstalledFile& fact = *slice.fact;
      kept.first = JournalFileState{fact.relativePath, JournalFileKind::Regular,
                                     fact.sizeOnDisk, fact.mode, {}};
    }
    queue.push_back(std::move(kept));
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
    queued.wait(lock, [this] { return !queue.empty() || draining || abandoned; });
    if (abandoned || queue.empty()) return;
    Slice kept = std::move(queue.front());
    queue.pop_front();
    const bool skip = failed;
    lock.unlock();
    bool ok = true;
    if (!skip) {
      if (kept.first) {
        const std::optional<uint32_t> id = journal->FileId(*kept.first);
        ok = id.has_value();
        if (ok) ids[kept.file] = *id;
      }
      const auto id = ids.find(kept.file);
      ok = ok && id != ids.end() &&
           journal->AppendData(id->second, kept.offset, kept.bytes.data(),
                               static_cast<int64_t>(kept.bytes.size()));
    }
    lock.lock();
    if (!ok) failed = true;
    queuedBytes -= static_cast<int64_t>(kept.bytes.size());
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
  JournalWriteResult result;
  if (failed) {
    journal->Discard();
    result.status = JournalWriteStatus::Failed;
    result.failedPath = journal->FailedPath();
    result.error = journal->FailedError();
  } else {
    result = journal->Complete(plan);
  }
  LetGo();
  return result;
}

void EarlyJournal::LetGo() {
  journal.reset();
  std::unordered_set<int>().swap(announced);
}

void EarlyJournal::Abandon() {
  StopWriter(false);
  std::lock_guard lock(mutex);
  if (finished) return;
  finished = true;
  journal->Discard();
  LetGo();
}

int64_t EarlyJournal::BytesTaken() const {
  std::lock_guard lock(mutex);
  return taken;
}

}  // namespace mendwell
