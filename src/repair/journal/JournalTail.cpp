/*
 * Places finished out of order wait in a map until the gap before them fills, then join the
 * running crc.
 */
#include "repair/journal/JournalTail.h"

#include <zlib.h>

namespace mendwell {

int64_t JournalTail::Reserve(int64_t bytes) {
  const int64_t offset = reserved;
  reserved += bytes;
  return offset;
}

JournalWriteback::Due JournalTail::Written(int64_t offset, int64_t bytes, uint32_t placeCrc) {
  ahead.emplace(offset, std::make_pair(bytes, placeCrc));
  // With end at 100, a place written at 150 waits; writing 100 to 150 then takes in both.
  for (auto next = ahead.begin(); next != ahead.end() && next->first == end;
       next = ahead.erase(next)) {
    crc = static_cast<uint32_t>(
        crc32_combine(crc, next->second.second, static_cast<z_off_t>(next->second.first)));
    end += next->second.first;
  }
  return writeback.Grown(end);
}

}  // namespace mendwell
