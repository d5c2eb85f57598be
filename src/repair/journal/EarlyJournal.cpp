/*
 * Lets several reader threads write into one journal at once, with the mutex held only for the
 * bookkeeping. TakeBytes counts itself in before it writes and out afterwards; Finish and Abandon
 * drain first, so the journal is completed or discarded with no writer inside. Whichever of the
 * two comes first sets finished, and the later one leaves the journal alone.
 */
#include "repair/journal/EarlyJournal.h"

namespace mendwell {

EarlyJournal::EarlyJournal(std::unique_ptr<JournalAppend> journal, int64_t budget)
    : journal(std::move(journal)), budget(budget) {}

EarlyJournal::~EarlyJournal() { Abandon(); }

void EarlyJournal::TakeBytes(const std::vector<CheckedSlice>& slices, const char* bytes) {
  {
    std::lock_guard lock(mutex);
    if (closed || failed) return;
    int64_t size = 0;
    for (const CheckedSlice& slice : slices) size += slice.length;
    // With a budget of 100 and 90 taken, 10 more bytes fit, but 11 close the journal for good.
    if (taken + size > budget) {
      closed = true;  // the free-space rule will refuse this repair: nothing more is kept
      return;
    }
    taken += size;
    ++writing;
  }
  const bool kept = journal->AppendChecked(slices, bytes);
  std::lock_guard lock(mutex);
  if (!kept) failed = true;
  if (--writing == 0) idle.notify_all();
}

void EarlyJournal::Drain() {
  std::unique_lock lock(mutex);
  closed = true;
  idle.wait(lock, [this] { return writing == 0; });
  // The pointer is already null when the destructor drains again after Finish.
  if (journal) journal->CheckedBytesDone();
}

JournalWriteResult EarlyJournal::Finish(const JournalPlan& plan) {
  Drain();
  std::lock_guard lock(mutex);
  if (finished) return JournalWriteResult{JournalWriteStatus::Refused, {}, {}, false};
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
  journal.reset();
  return result;
}

void EarlyJournal::Abandon() {
  Drain();
  std::lock_guard lock(mutex);
  if (finished) return;
  finished = true;
  journal->Discard();
  journal.reset();
}

int64_t EarlyJournal::BytesTaken() const {
  std::lock_guard lock(mutex);
  return taken;
}

}  // namespace mendwell
