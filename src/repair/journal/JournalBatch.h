// Records one thread encodes outside any lock and writes at its place in the journal with
// one vectored write: the small records and the record headers in a buffer of its own, the
// bytes of DATA records straight from the caller's memory (never copied). A thread keeps
// one batch and clears it between writes, so that its buffers are allocated once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fs/File.h"
#include "repair/journal/JournalRecords.h"

namespace mendwell::journal {

class RecordBatch {
 public:
  // A whole small record, copied.
  void AddRecord(Tag tag, std::string_view payload);
  // A DATA record of fileId for the count bytes at offset in the file; bytes must stay as
  // they are until the batch is written.
  void AddData(uint32_t fileId, int64_t offset, const char* bytes, size_t count);

  // Empties the batch, keeping its room for the next.
  void Clear();
  bool Empty() const { return parts.empty(); }
  int64_t Size() const { return size; }
  // Encodes the DATA records' headers; returns the crc32 of the whole batch.
  uint32_t Encode();
  // Writes the encoded batch at offset in one gathered write.
  bool WriteAt(const File& journal, int64_t offset, std::error_code& error) const;

 private:
  struct Part {
    size_t at = 0;               // in own: the record, or the DATA record's header and prefix
    size_t length = 0;           // bytes of it in own
    const char* data = nullptr;  // a DATA record's bytes
    size_t count = 0;
  };
  std::string own;
  std::vector<Part> parts;
  int64_t size = 0;
  mutable std::vector<ByteSpan> entries;  // of the write
};

}  // namespace mendwell::journal
