// The records of an undo journal's bytes as their headers tell, for tests that damage a
// journal at a chosen record.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "repair/journal/JournalRecords.h"

namespace mendwell::test {

// One record: tag, where it starts, its payload length.
struct RecordAt {
  std::string tag;
  size_t offset = 0;
  size_t length = 0;
  size_t End() const { return offset + journal::kHeaderSize + length; }
};

inline std::vector<RecordAt> RecordsOf(const std::string& journal) {
  std::vector<RecordAt> records;
  for (size_t pos = 0; pos + journal::kHeaderSize <= journal.size();) {
    uint64_t length = 0;
    for (int i = 7; i >= 0; --i)
      length = (length << 8) | static_cast<unsigned char>(journal[pos + 4 + i]);
    records.push_back({journal.substr(pos, 4), pos, length});
    pos += journal::kHeaderSize + length;
  }
  return records;
}

}  // namespace mendwell::test
