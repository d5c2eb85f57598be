// A journal open for appending: what is in its place judged (a sealed journal kept and
// extended, an unsealed one written anew, a torn tail cut), what it holds known, records
// added through one large buffer (or by the check's threads, each at a place of its own)
// and sealed with one durable sync. Step 3 writes through it, and so does the journal begun
// while the check runs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "engine/CheckedBytesSink.h"
#include "repair/journal/JournalPlan.h"
#include "repair/journal/UndoJournal.h"

namespace mendwell {

class JournalAppend {
 public:
  // Opens installDir's journal for the metainfo infoHash, creating zq5backup and the
  // journal when missing. Null when it is refused, damaged, foreign or cannot be opened:
  // why then says which (and nothing was changed but the folder and an empty journal).
  static std::unique_ptr<JournalAppend> Open(const std::string& installDir,
                                             const std::string& infoHash,
                                             JournalWriteResult& why);
  ~JournalAppend();
  JournalAppend(const JournalAppend&) = delete;
  JournalAppend& operator=(const JournalAppend&) = delete;

  // A journal an earlier unfinished repair sealed was found, and is extended.
  bool Extends() const;
  // The bytes the check read of a piece (or a tail): a FILE record for each file the
  // journal has none for yet (its state as the check saw it), then DATA records of the
  // bytes, those beyond the size first recorded for a file left out. Several threads may
  // call it at once, while nothing else appends: each reserves its place at the end under
  // a short lock and writes there itself. False once an append failed.
  bool AppendChecked(const std::vector<CheckedSlice>& slices, const char* bytes);
  // No thread appends the check's bytes any more: what they share is let go.
  void CheckedBytesDone();
  // Appends what the journal lacks of the plan (reading the installation), seals and syncs.
  // On a failure the journal goes back to what was sealed before (removed when nothing was).
  JournalWriteResult Complete(const JournalPlan& plan);
  // Goes back to what was sealed before (removed when nothing was), unless it was sealed
  // by Complete.
  void Discard();
  // After a failure: the path whose bytes or record could not be kept, and what failed.
  const std::string& FailedPath() const;
  std::error_code FailedError() const;

 private:
  struct State;
  explicit JournalAppend(std::unique_ptr<State> state);
  std::unique_ptr<State> state;
};

}  // namespace mendwell
