// Reading a whole journal: record after record, each checked against the format's rules
// (UndoJournal.h) and the hand-over mark, up to its last seal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fs/File.h"
#include "repair/journal/HandOverMark.h"
#include "repair/journal/JournalPlan.h"
#include "repair/journal/UndoJournal.h"

namespace mendwell::journal {

// One DATA record as read: where its bytes lie in the journal.
struct DataRecord {
  uint32_t fileId = 0;
  int64_t offset = 0;  // in the installed file
  int64_t length = 0;
  int64_t journalOffset = 0;  // of its bytes in the journal
};

// A journal as read: its state and, when sealed, its owner and every record up to the
// last seal; when damaged, why (and, read to salvage, the records before the damage).
struct JournalContents {
  JournalState state = JournalState::None;
  JournalRefusal refusal;
  JournalOwner owner;
  int64_t sealedEnd = 0;                // bytes up to and including the last valid seal
  uint32_t sealedCrc = 0;               // crc32 of [0, sealedEnd)
  std::vector<JournalFileState> files;  // index = file id
  std::vector<std::string> folders;
  std::vector<DataRecord> data;
};

// Reads and validates the open journal against its hand-over mark (an empty file without
// a mark is unsealed). Only a sealed journal carries records, and, with toSalvage, a
// damaged one whose refusal offers a salvage: the records before its damage.
JournalContents ReadJournal(const File& journal, const HandOverMark& mark = {},
                            bool toSalvage = false);

}  // namespace mendwell::journal
