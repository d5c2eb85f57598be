/*
 * Collects journal records in memory and writes them with as few system calls as it can. Small
 * records and all headers live in one string, while file bytes stay in the caller's memory and are
 * only pointed to. The order is add, Encode, WriteAt, then Clear: until Encode runs, the headers
 * of data records are zeros.
 */
#include "repair/JournalBatch.h"

#include <limits.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace mendwell::journal {

void RecordBatch::AddRecord(Tag tag, std::string_view payload) {
  const Header header = EncodeHeader(tag, payload.size(), Crc(0, payload.data(), payload.size()));
  // The place in own is kept as an offset, because a later append may move the string's memory.
  parts.push_back({own.size(), header.size() + payload.size(), nullptr, 0});
  own.append(header.data(), header.size());
  own.append(payload);
  size += static_cast<int64_t>(parts.back().length);
}

// The bytes are not copied, so they must stay valid and unchanged until the batch has been encoded
// and written.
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

// Returns the crc32 of the whole batch as it will lie in the file, starting from 0. The file bytes
// are read once: their crc is combined into both the record's crc and the batch's.
uint32_t RecordBatch::Encode() {
  uint32_t crc = 0;
  for (const Part& part : parts) {
    char* record = own.data() + part.at;
    if (part.data != nullptr) {
      const uint32_t bytesCrc = Crc(0, part.data, part.count);
      const auto count = static_cast<z_off_t>(part.count);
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

bool RecordBatch::WriteAt(int fd, int64_t offset) const {
  // Runs of own that follow each other in memory go in one entry.
  entries.clear();
  // Neighbouring records of 40 and 60 bytes in own become one entry of 100.
  const auto add = [this](const char* base, size_t length) {
    if (length == 0) return;
    if (!entries.empty() &&
        static_cast<const char*>(entries.back().iov_base) + entries.back().iov_len == base) {
      entries.back().iov_len += length;
      return;
    }
    entries.push_back({const_cast<char*>(base), length});
  };
  for (const Part& part : parts) {
    add(own.data() + part.at, part.length);
    add(part.data, part.count);
  }
  size_t first = 0;
  while (first < entries.size()) {
    const int count = static_cast<int>(std::min<size_t>(entries.size() - first, IOV_MAX));
    const ssize_t written = ::pwritev(fd, entries.data() + first, count, offset);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    if (written == 0) {
      errno = ENOSPC;  // no progress: nothing more fits
      return false;
    }
    offset += written;
    // Past the entries written whole, into the one written in part.
    for (auto left = static_cast<size_t>(written); left > 0;) {
      iovec& entry = entries[first];
      const size_t step = std::min(left, entry.iov_len);
      entry.iov_base = static_cast<char*>(entry.iov_base) + step;
      entry.iov_len -= step;
      left -= step;
      if (entry.iov_len == 0) ++first;
    }
  }
  return true;
}

}  // namespace mendwell::journal
