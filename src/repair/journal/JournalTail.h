// The end of a journal that several threads append to at once: each reserves a place at
// the end, writes its records there and says so. The crc32 of the journal from its first
// byte is carried over the places as they fill in a row, and what the places written in a
// row make due of the journal's writeback (JournalWriteback.h) is handed back.
// Not locked: its owner calls it under one lock.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "repair/journal/JournalWriteback.h"

namespace mendwell {

class JournalTail {
 public:
  // end: the journal's length so far, crc: the crc32 of its bytes.
  JournalTail(int64_t end, uint32_t crc) : reserved(end), end(end), crc(crc), writeback(end) {}

  // The offset of a new place of bytes length at the end.
  int64_t Reserve(int64_t bytes);
  // The place reserved at offset holds its bytes, whose crc32 is placeCrc. Returns what is
  // due of the writeback, for the caller to apply outside the lock.
  JournalWriteback::Due Written(int64_t offset, int64_t bytes, uint32_t placeCrc);

  // Every place reserved is written.
  bool Settled() const { return end == reserved; }
  // The end of the places written in a row from the start, and the crc32 of [0, End()).
  int64_t End() const { return end; }
  uint32_t Crc() const { return crc; }

 private:
  int64_t reserved;  // where the next place begins
  int64_t end;       // every byte before it is written
  uint32_t crc;      // of [0, end)
  JournalWriteback writeback;
  std::map<int64_t, std::pair<int64_t, uint32_t>> ahead;  // written places beyond end
};

}  // namespace mendwell
