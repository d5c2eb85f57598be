// The journal begun while the check runs: the bytes of every piece the check finds bad,
// and the tails of over-long files, reach it from the check's own memory, so step 3 reads
// again only what the check could not hand over, writes the remaining records (sizes,
// modes, what did not exist) and seals. Each reader thread writes the bytes it read itself,
// at a place of its own at the journal's end (JournalAppend::AppendChecked): no copy, no
// queue, and the readers wait on each other only to reserve their place. Until the seal
// the journal is unsealed: it counts for nothing, and a repair that ends before step 3
// removes it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/CheckedBytesSink.h"
#include "repair/journal/JournalAppend.h"

namespace mendwell {

class EarlyJournal final : public CheckedBytesSink {
 public:
  // journal: opened on a journal that holds nothing sealed. budget: the most bytes it
  // takes; bytes beyond it are left to step 3 (where the free-space rule will refuse).
  EarlyJournal(std::unique_ptr<JournalAppend> journal, int64_t budget);
  ~EarlyJournal() override;  // abandons the journal unless it was sealed
  EarlyJournal(const EarlyJournal&) = delete;
  EarlyJournal& operator=(const EarlyJournal&) = delete;

  void TakeBytes(const std::vector<CheckedSlice>& slices, const char* bytes) override;

  // The check is over: takes no more bytes and waits for the writes under way. Bytes
  // handed over later are left to Finish.
  void Drain();
  // Step 3: drains, appends what the journal lacks of the plan and seals. On a failure
  // the journal is removed.
  JournalWriteResult Finish(const JournalPlan& plan);
  // Stops taking bytes and removes the journal unless Finish sealed it.
  void Abandon();
  // The bytes of data taken so far (written or being written): space the journal holds.
  int64_t BytesTaken() const;

 private:
  std::unique_ptr<JournalAppend> journal;  // let go once sealed or abandoned
  const int64_t budget;

  mutable std::mutex mutex;
  std::condition_variable idle;  // no reader is writing any more
  int writing = 0;               // readers inside the journal
  int64_t taken = 0;
  bool closed = false;  // takes no more bytes
  bool failed = false;  // a write failed: the rest is dropped
  bool finished = false;
};

}  // namespace mendwell
