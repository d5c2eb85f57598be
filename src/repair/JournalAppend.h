// A journal open for appending: what is in its place judged (a sealed journal kept and
// extended, an unsealed one written anew, a torn tail cut), what it holds known, records
// added through one large buffer and sealed with one fdatasync. Step 3 writes through it,
// and so does the journal begun while the check runs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "repair/JournalPlan.h"
#include "repair/UndoJournal.h"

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
  // The id of the path's first record; a path with none gets one (state). Empty when the
  // record cannot be written.
  std::optional<uint32_t> FileId(const JournalFileState& state);
  // Bytes of file id that begin at offset, from memory; those beyond the size first
  // recorded for the file are left out.
  bool AppendData(uint32_t id, int64_t offset, const char* bytes, int64_t count);
  // Appends what the journal lacks of the plan (reading the installation), seals and syncs.
  // On a failure the journal goes back to what was sealed before (removed when nothing was).
  JournalWriteResult Complete(const JournalPlan& plan);
  // Goes back to what was sealed before (removed when nothing was), unless it was sealed
  // by Complete.
  void Discard();
  // After a failure: the path whose bytes or record could not be kept, and errno.
  const std::string& FailedPath() const;
  int FailedError() const;

 private:
  struct State;
  explicit JournalAppend(std::unique_ptr<State> state);
  std::unique_ptr<State> state;
};

}  // namespace mendwell
