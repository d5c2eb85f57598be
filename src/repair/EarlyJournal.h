// The journal begun while the check runs: the bytes of every piece the check finds bad,
// and the tails of over-long files, reach it from the check's own memory, so step 3 reads
// again only what the check could not hand over, writes the remaining records (sizes,
// modes, what did not exist) and seals. The readers copy the bytes into one ring of
// kMaxQueuedBytes (waiting while it is full) and one writer thread appends them in the
// order they came: no allocation per piece, so no memory piles up in the readers' heaps. Until the
// seal the journal is unsealed: it counts for nothing, and a repair that ends before step 3 removes
// it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "engine/CheckedBytesSink.h"
#include "repair/JournalAppend.h"

namespace mendwell {

class EarlyJournal final : public CheckedBytesSink {
 public:
  static constexpr size_t kMaxQueuedBytes = size_t{8} << 20;

  // journal: opened on a journal that holds nothing sealed. budget: the most bytes it
  // takes; bytes beyond it are left to step 3 (where the free-space rule will refuse).
  // ringBytes: the ring's size.
  EarlyJournal(std::unique_ptr<JournalAppend> journal, int64_t budget,
               size_t ringBytes = kMaxQueuedBytes);
  ~EarlyJournal() override;  // abandons the journal unless it was sealed
  EarlyJournal(const EarlyJournal&) = delete;
  EarlyJournal& operator=(const EarlyJournal&) = delete;

  void TakeBytes(const std::vector<CheckedSlice>& slices, const char* bytes) override;

  // The check is over: waits for the bytes still queued and frees the ring. Bytes handed
  // over later are left to Finish.
  void Drain();
  // Step 3: drains, appends what the journal lacks of the plan and seals. On a failure
  // the journal is removed.
  JournalWriteResult Finish(const JournalPlan& plan);
  // Stops taking bytes and removes the journal unless Finish sealed it.
  void Abandon();
  // The bytes of data taken so far (written or queued): space the journal holds.
  int64_t BytesTaken() const;

 private:
  // Bytes of a file waiting in the ring.
  struct Slice {
    int file = -1;
    std::optional<JournalFileState> first;  // the file's state, with its first bytes
    int64_t offset = 0;                     // in the file
    size_t at = 0;                          // in the ring
    size_t length = 0;
  };

  void Write();
  // Stops the writer and waits for it; with drain, after the queued bytes.
  void StopWriter(bool drain);
  // Frees the ring and the files announced with it; the writer has stopped.
  void FreeRing();
  // Frees what the journal's writing held (its buffer, the paths it knows, the ring).
  void LetGo();

  std::unique_ptr<JournalAppend> journal;  // let go once sealed or abandoned
  const int64_t budget;

  mutable std::mutex mutex;
  std::mutex joining;
  std::condition_variable queued;  // bytes were queued, or the writer must stop
  std::condition_variable room;    // queued bytes were written
  const size_t ringBytes;
  std::unique_ptr<char[]> ring;  // pages touched only as used
  size_t ringHead = 0;           // where the next bytes go
  std::deque<Slice> queue;       // their bytes lie in the ring in queue order
  size_t queuedBytes = 0;
  int64_t taken = 0;
  std::unordered_set<int> announced;  // files whose state was handed on
  bool closed = false;                // takes no more bytes
  bool draining = false;              // the writer ends once the queue is empty
  bool abandoned = false;
  bool failed = false;  // a write failed: the rest is dropped
  bool finished = false;

  std::thread writer;  // last: starts once everything above is ready
};

}  // namespace mendwell
