// The journal's records (the format is described in UndoJournal.h): their tags, sizes and
// checksums, and each record's payload encoded and decoded. Shared by the writer, the
// reader and the hand-over mark; tests use it to build journals by hand.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "repair/journal/JournalPlan.h"
#include "repair/journal/UndoJournal.h"

namespace mendwell::journal {

enum class Tag : uint32_t {
  Head = 0x44414548,    // "HEAD"
  File = 0x454c4946,    // "FILE"
  Folder = 0x444c4f46,  // "FOLD"
  Data = 0x41544144,    // "DATA"
  Seal = 0x4c414553,    // "SEAL"
};

inline constexpr size_t kHeaderSize = 16;
inline constexpr size_t kDataPrefixSize = 12;           // file id, offset
inline constexpr size_t kMaxPayload = size_t{8} << 20;  // any record's payload
inline constexpr size_t kSealPayloadSize = 12;          // sealed length, crc
// The head's text; the version is its last word.
inline constexpr std::string_view kHeadText = "mendwell undo journal 2";
inline constexpr std::string_view kHeadTextPrefix = "mendwell undo journal ";

using Header = std::array<char, kHeaderSize>;

// crc32 of a byte run, continuing from crc.
uint32_t Crc(uint32_t crc, const char* data, size_t size);
// The header of a record whose payload has this length and crc32 (from 0).
Header EncodeHeader(Tag tag, uint64_t payloadLength, uint32_t payloadCrc);
// The crc32 of [0, end) when a record (header, then a payload of this length and crc32)
// is appended to a journal whose bytes so far have the crc32 running.
uint32_t RunningCrcAfter(uint32_t running, const Header& header, uint32_t payloadCrc,
                         uint64_t payloadLength);

// Payloads of the small records, and a whole record from its payload.
std::string HeadPayload(const JournalOwner& owner);
std::string FilePayload(uint32_t id, const JournalFileState& state);
std::string FolderPayload(std::string_view relativePath);
std::string SealPayload(uint64_t sealedLength, uint32_t crcBefore);
std::string EncodeRecord(Tag tag, std::string_view payload);
// The first kDataPrefixSize bytes of a DATA payload.
std::string DataPrefix(uint32_t fileId, int64_t offset);
// A whole DATA record, for tests and small writes.
std::string EncodeDataRecord(uint32_t fileId, int64_t offset, std::string_view bytes);

// The tag and payload length the kHeaderSize bytes at header name; false for no known tag
// or a payload over kMaxPayload. Its crc is for the reader to check against the payload.
bool DecodeHeader(const char* header, Tag& tag, uint64_t& payloadLength);
// A HEAD payload: the format's text (up to its 0 byte) and the owner after it; ownerRead
// is false unless the rest is exactly an owner.
struct HeadFields {
  std::string_view text;
  JournalOwner owner;
  bool ownerRead = false;
};
HeadFields DecodeHeadPayload(std::string_view payload);
// False unless the payload is exactly its record's fields (a FILE's of a known kind).
bool DecodeFilePayload(std::string_view payload, uint32_t& id, JournalFileState& state);
bool DecodeFolderPayload(std::string_view payload, std::string& relativePath);
bool DecodeSealPayload(std::string_view payload, uint64_t& sealedLength, uint32_t& crcBefore);
// The prefix of a DATA payload; false when the payload is shorter than kDataPrefixSize.
bool DecodeDataPrefix(std::string_view payload, uint32_t& fileId, int64_t& offset);

// True for a path a journal may name (see UndoJournal.h).
bool IsJournalPath(std::string_view relativePath);

}  // namespace mendwell::journal
