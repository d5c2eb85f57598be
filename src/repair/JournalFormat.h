// The journal's records (the format is described in UndoJournal.h): encoding, the
// checksums, and reading and validating a whole journal. Shared by the writer and the
// replay; tests use it to build journals by hand.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fs/File.h"
#include "fs/Folder.h"
#include "repair/HandOverMark.h"
#include "repair/JournalPlan.h"
#include "repair/UndoJournal.h"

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

// The backup folder of installDir, only when it is a real folder (not a link); created
// first when create is set.
Folder OpenBackupFolder(const std::string& installDir, bool create, std::error_code& error);

// The journal opened for reading, with its folder. When file is not open, refusal says
// why: None when there is no journal, Damaged when a link or anything but a regular file
// is in its place or in the backup folder's (why: the reason).
struct OpenedJournal {
  Folder folder;
  File file;
  JournalState refusal = JournalState::None;
  JournalRefusal why;
};
OpenedJournal OpenJournalToRead(const std::string& installDir);

// Reads the journal of installDir (open, with the hand-over mark in the open backup
// folder) and refuses it as Foreign unless it names that folder (and, with infoHash, that
// metainfo).
JournalContents ReadOwnJournal(const Folder& folder, const File& journal,
                               const std::string& installDir,
                               const std::optional<std::string>& infoHash, bool toSalvage = false);

// True for a path a journal may name (see UndoJournal.h).
bool IsJournalPath(std::string_view relativePath);

}  // namespace mendwell::journal
