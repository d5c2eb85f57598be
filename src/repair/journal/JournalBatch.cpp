/*
 * Collects journal records and writes them with one gathered write. Small records are copied into
 * own, while DATA bytes stay in the caller's memory and only their header and prefix lie in own.
 * The order is add, Encode, WriteAt: until Encode runs, the DATA headers are still zeros.
 */
#include "repair/journal/JournalBatch.h"

#include <zlib.h>

#include <cstring>

namespace mendwell::journal {

void RecordBatch::AddRecord(Tag tag, std::string_view payload) {
  const Header header = EncodeHeader(tag, payload.size(), Crc(0, payload.data(), payload.size()));
  // Parts keep offsets into own, not pointers, because a later append may move its buffer.
  parts.push_back({own.size(), header.size() + payload.size(), nullptr, 0});
  own.append(header.data(), header.size());
  own.append(payload);
  size += static_cast<int64_t>(parts.back().length);
}

void RecordBatch::AddData(uint32_t fileId, int64_t offset, const char* bytes, size_t count) {
  parts.push_back({own.size(), kHeaderSize + kDataPrefixSize, bytes, count});
  own.append(kHeaderSize, '\0');  // the header, once the bytes' crc is known
  own.append(DataPrefix(fileId, offset));
  size += static_cast<int64_t>(kHeaderSize + kDataPrefixSize + count);
}

void RecordBatch::Clear() {
  own.clear();
  parts.clear();
  size = 0;
}

uint32_t RecordBatch::Encode() {
  uint32_t crc = 0;
  for (const Part& part : parts) {
    char* record = own.data() + part.at;
    if (part.data != nullptr) {
      const uint32_t bytesCrc = Crc(0, part.data, part.count);
      const auto count = static_cast<z_off_t>(part.count);
      // Joins the checksums of prefix and bytes as if both had been hashed in one run. The same
      // bytesCrc serves again for the batch's checksum below, so the caller's bytes are read only
      // once.
      const uint32_t payloadCrc = static_cast<uint32_t>(
          crc32_combine(Crc(0, record + kHeaderSize, kDataPrefixSize), bytesCrc, count));
      const Header header = EncodeHeader(Tag::Data, kDataPrefixSize + part.count, payloadCrc);
      std::memcpy(record, header.data(), header.size());
      crc = static_cast<uint32_t>(crc32_combine(Crc(crc, record, part.length), bytesCrc, count));
    } else {
      crc = Crc(crc, record, part.length);
    }
  }
  return crc;
}

bool RecordBatch::WriteAt(const File& journal, int64_t offset, std::error_code& error) const {
  // Runs of own that follow each other in memory go in one entry.
  entries.clear();
  // Two small records followed by a DATA record give two entries: one run of own, then the
  // caller's bytes. A small record's empty data part is skipped.
  const auto add = [this](const char* base, size_t length) {
    if (length == 0) return;
    if (!entries.empty() && entries.back().data + entries.back().size == base) {
      entries.back().size += length;
      return;
    }
    entries.push_back({base, length});
  };
  for (const Part& part : parts) {
    add(own.data() + part.at, part.length);
    add(part.data, part.count);
  }
  return journal.WriteAt(offset, entries, error);
}

}  // namespace mendwell::journal
