/*
 * Passes bytes from the checking threads to a journal through a ring shared under one mutex.
 * TakeBytes copies slices in and queues their descriptions; the writer thread appends them in
 * queue order and gives the room back. Finish and Abandon both stop that thread before they touch
 * the journal, and whichever comes first settles its fate.
 */
#include "repair/EarlyJournal.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace mendwell {

// A ring of at least one byte keeps the modulo in TakeBytes defined and lets its wait for room
// end.
EarlyJournal::EarlyJournal(std::unique_ptr<JournalAppend> journal, int64_t budget, size_t ringBytes)
    : journal(std::move(journal)),
      budget(budget),
      ringBytes(std::max<size_t>(1, ringBytes)),
      ring(new char[this->ringBytes]),
      writer([this] { Write(); }) {}

EarlyJournal::~EarlyJournal() { Abandon(); }

void EarlyJournal::TakeBytes(const std::vector<CheckedSlice>& slices, const char* bytes) {
  std::unique_lock lock(mutex);
  if (closed || failed) return;
  int64_t size = 0;
  for (const CheckedSlice& slice : slices) size += slice.length;
  // A batch is taken whole or not at all: with a budget of 100 and 90 taken, a batch of 20 closes
  // the journal and taken stays 90. Slices queued before are still written.
  if (taken + size > budget) {
    closed = true;  // the free-space rule will refuse this repair: nothing more is kept
    return;
  }
  taken += size;
  for (const CheckedSlice& slice : slices) {
    const char* from = bytes + slice.at;
    Slice kept;
    kept.file = slice.file;
    kept.offset = slice.offset;
    // In pieces that fit the ring's free room up to its end.
    for (auto left = static_cast<size_t>(slice.length); left > 0;) {
      room.wait(lock, [this] { return queuedBytes < ringBytes || closed; });
      if (closed) return;
      kept.at = ringHead;
      // With a ring of 8, the head at 6, 3 bytes queued and 5 left, this takes 2 up to the ring's
      // end; the next round takes the other 3 from position 0.
      kept.length = std::min({left, ringBytes - queuedBytes, ringBytes - ringHead});
      std::memcpy(ring.get() + kept.at, from, kept.length);
      ringHead = (ringHead + kept.length) % ringBytes;
      queuedBytes += kept.length;
      from += kept.length;
      left -= kept.length;
      const int64_t next = kept.offset + static_cast<int64_t>(kept.length);
      // The file's state goes with the first of its bytes queued: another reader may
      // queue bytes of the same file while this one waits for room.
      if (announced.insert(slice.file).second) {
        const InstalledFile& fact = *slice.fact;
        kept.first = JournalFileState{
            fact.relativePath, JournalFileKind::Regular, fact.sizeOnDisk, fact.mode, {}};
      }
      queue.push_back(kept);
      kept.first.reset();
      kept.offset = next;
      queued.notify_one();
    }
  }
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
    // The ring's bytes of this slice stay put until queuedBytes gives them back.
    bool ok = true;
    // After a failure slices are still dequeued, unwritten, so that readers waiting for room wake
    // up.
    if (!skip) {
      if (kept.first) {
        // The state comes only with a file's first slice; its id is kept in ids for the later
        // ones.
        const std::optional<uint32_t> id = journal->FileId(*kept.first);
        ok = id.has_value();
        if (ok) ids[kept.file] = *id;
      }
      const auto id = ids.find(kept.file);
      ok = ok && id != ids.end() &&
           journal->AppendData(id->second, kept.offset, ring.get() + kept.at,
                               static_cast<int64_t>(kept.length));
    }
    lock.lock();
    if (!ok) failed = true;
    queuedBytes -= kept.length;
    room.notify_all();
  }
}

void EarlyJournal::StopWriter(bool drain) {
  {
    // The flags change under the mutex, so the writer or a reader about to wait cannot miss the
    // notification.
    std::lock_guard lock(mutex);
    closed = true;
    (drain ? draining : abandoned) = true;
  }
  queued.notify_all();
  room.notify_all();
  std::lock_guard joinOnce(joining);  // callers on two threads: one joins
  if (writer.joinable()) writer.join();
}

void EarlyJournal::Drain() {
  StopWriter(true);
  std::lock_guard lock(mutex);
  FreeRing();
}

void EarlyJournal::FreeRing() {
  ring.reset();
  std::unordered_set<int>().swap(announced);
}

JournalWriteResult EarlyJournal::Finish(const JournalPlan& plan) {
  Drain();
  std::lock_guard lock(mutex);
  // After Abandon the journal pointer is null, so this must return before using it.
  if (abandoned || finished) return JournalWriteResult{JournalWriteStatus::Refused, {}, {}, false};
  finished = true;
  JournalWriteResult result;
  if (failed) {
    journal->Discard();
    result.status = JournalWriteStatus::Failed;
    // The path and error are copied out before LetGo destroys the journal.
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
  FreeRing();
}

void EarlyJournal::Abandon() {
  StopWriter(false);
  std::lock_guard lock(mutex);
  // After Finish, whatever its result, there is nothing left to discard; the destructor relies on
  // this too.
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
