/*
 * Encodes the journal's records and reads a journal back, deciding whether it is sealed, unsealed,
 * damaged or foreign. ReadJournal walks the file from byte 0: WindowReader supplies the bytes,
 * ReadRecord verifies one record, Validator applies it to the contents, and a running crc of all
 * bytes so far is compared with each seal met. What follows the last seal is dropped or called
 * damage, depending on the bytes after it and on the hand-over mark. ReadOwnJournal then compares
 * the owner. Encoders and parser mirror each other field by field, so they must change together.
 */
#include "repair/JournalFormat.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <string>

#include "fs/FileError.h"
#include "fs/InstallFolder.h"
#include "fs/PathText.h"
#include "fs/Paths.h"

namespace mendwell::journal {
namespace {

constexpr size_t kReadWindow = size_t{8} << 20;

void PutBytes(char* at, uint64_t value, int count) {
  for (int i = 0; i < count; ++i) at[i] = static_cast<char>((value >> (8 * i)) & 0xff);
}
void PutBytes(std::string& out, uint64_t value, int count) {
  for (int i = 0; i < count; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}
void PutU32(std::string& out, uint32_t value) { PutBytes(out, value, 4); }
void PutU64(std::string& out, uint64_t value) { PutBytes(out, value, 8); }
void PutText(std::string& out, std::string_view text) {
  PutU32(out, static_cast<uint32_t>(text.size()));
  out.append(text);
}

uint64_t GetBytes(const char* at, int count) {
  uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(at[i]);
  return value;
}

// Reads a payload field by field; any read past its end clears ok.
struct Cursor {
  const char* at;
  size_t left;
  bool ok = true;

  // A failed read gives 0 or an empty text and leaves ok false for good, so a caller can read all
  // its fields in a row and test once at the end. Until that test the values mean nothing.
  uint64_t Number(int count) {
    if (!ok || left < static_cast<size_t>(count)) return ok = false, 0;
    const uint64_t value = GetBytes(at, count);
    at += count;
    left -= static_cast<size_t>(count);
    return value;
  }
  std::string Text() {
    // The stored length is compared with the bytes left before the text is built, so a corrupt
    // length such as 0xffffffff neither reads past the payload nor allocates for it.
    const uint64_t size = Number(4);
    if (!ok || left < size) return ok = false, std::string();
    std::string text(at, size);
    at += size;
    left -= size;
    return text;
  }
  // Bytes left over are as wrong as missing ones: a payload must be used up exactly.
  bool Finished() const { return ok && left == 0; }
};

// A window over the journal, refilled with large reads as the parse moves on.
class WindowReader {
 public:
  WindowReader(const File& journal, int64_t size) : journal(journal), size(size) {}

  // The bytes [pos, pos + count), or nullptr when they run past the end or a read fails.
  const char* Bytes(int64_t pos, size_t count) {
    // Running past the end returns nullptr without setting failed. ReadJournal relies on that to
    // tell a journal that is cut short from one that cannot be read.
    if (pos < 0 || pos + static_cast<int64_t>(count) > size) return nullptr;
    if (pos >= windowStart && pos + static_cast<int64_t>(count) <= windowStart + windowLength)
      return window.data() + (pos - windowStart);
    // A refill reads 8 MiB, more when a single record needs it, and less near the end: a payload
    // of 20 MiB is read whole, so it always lies in one piece.
    const auto length = static_cast<size_t>(
        std::min<int64_t>(size - pos, static_cast<int64_t>(std::max(count, kReadWindow))));
    window.resize(std::max(window.size(), length));
    windowStart = pos;
    // Cleared before the read, so that after a failure no later call takes the half-filled buffer
    // for a loaded window.
    windowLength = 0;
    std::error_code error;
    if (!journal.ReadAt(pos, window.data(), length, error)) {
      failed = true;
      return nullptr;
    }
    windowLength = static_cast<int64_t>(length);
    // The pointer holds only until the next call that refills the window, which overwrites or
    // moves the buffer.
    return window.data();
  }
  bool Failed() const { return failed; }
  int64_t Size() const { return size; }

 private:
  const File& journal;
  int64_t size;
  std::vector<char> window;
  int64_t windowStart = 0;
  int64_t windowLength = 0;
  bool failed = false;
};

bool IsTag(uint32_t value) {
  for (Tag tag : {Tag::Head, Tag::File, Tag::Folder, Tag::Data, Tag::Seal})
    if (value == static_cast<uint32_t>(tag)) return true;
  return false;
}

// One record as read from the journal, its crc verified.
struct Record {
  Tag tag = Tag::Head;
  Header header{};
  const char* payload = nullptr;
  uint64_t length = 0;
  uint32_t payloadCrc = 0;
  int64_t Size() const { return static_cast<int64_t>(kHeaderSize + length); }
};

// The record at pos; false when it is cut short, unreadable, of no known tag, too long,
// or fails its crc.
bool ReadRecord(WindowReader& reader, int64_t pos, Record& record) {
  const char* header = reader.Bytes(pos, kHeaderSize);
  if (!header) return false;
  const auto tag = static_cast<uint32_t>(GetBytes(header, 4));
  record.length = GetBytes(header + 4, 8);
  // The length is still unverified here. The limit keeps a damaged one from asking for a huge
  // window before any checksum has been looked at.
  if (!IsTag(tag) || record.length > kMaxPayload) return false;
  // The header is copied because fetching the payload may refill the window under it. The payload
  // itself stays in the window, so a record must be applied before the next one is read.
  std::memcpy(record.header.data(), header, kHeaderSize);
  record.tag = static_cast<Tag>(tag);
  record.payload = reader.Bytes(pos + kHeaderSize, record.length);
  if (!record.payload) return false;
  record.payloadCrc = Crc(0, record.payload, record.length);
  // The header's crc covers tag, length and payload, so building the header again and comparing
  // all of it verifies the three at once.
  return EncodeHeader(record.tag, record.length, record.payloadCrc) == record.header;
}

// True when a SEAL record was written at pos: its crc holds and the length it seals is
// its own offset.
bool IsSealWrittenAt(const File& journal, int64_t pos) {
  char bytes[kHeaderSize + kSealPayloadSize];
  std::error_code error;
  if (!journal.ReadAt(pos, bytes, sizeof bytes, error)) return false;
  Header header;
  std::memcpy(header.data(), bytes, kHeaderSize);
  // The running crc stored in the payload is not compared, since the damage before this seal would
  // spoil it. Demanding the record's own offset keeps seal bytes that merely occur inside some
  // file's data from counting, unless they lie at exactly the offset they name.
  const uint32_t payloadCrc = Crc(0, bytes + kHeaderSize, kSealPayloadSize);
  return header == EncodeHeader(Tag::Seal, kSealPayloadSize, payloadCrc) &&
         GetBytes(bytes + kHeaderSize, 8) == static_cast<uint64_t>(pos);
}

// After a bad record at from: true when a seal written later follows it, so that the bad
// record lies inside a sealed part (that seal's running crc cannot hold: it covers the bad
// bytes), or when the bytes cannot be read to tell.
bool SealFollows(const File& journal, int64_t size, int64_t from) {
  constexpr size_t kChunk = size_t{4} << 20;
  const std::string_view sealTag("SEAL");
  // Three bytes more than a chunk are read, so a tag that begins in the chunk's last bytes is
  // still seen whole. The next chunk begins at kChunk, so no candidate is tested twice.
  std::vector<char> chunk(kChunk + sealTag.size() - 1);
  for (int64_t start = from; start < size; start += kChunk) {
    const auto length = static_cast<size_t>(std::min<int64_t>(chunk.size(), size - start));
    std::error_code error;
    if (!journal.ReadAt(start, chunk.data(), length, error)) return true;
    const std::string_view bytes(chunk.data(), length);
    const size_t ownEnd = std::min(kChunk, length);  // candidates that start in this chunk
    // The search skips the first byte, where the record already found bad begins. When nothing is
    // found, npos is larger than ownEnd and ends the loop.
    for (size_t at = bytes.find(sealTag, start == from ? 1 : 0); at < ownEnd;
         at = bytes.find(sealTag, at + 1)) {
      if (IsSealWrittenAt(journal, start + static_cast<int64_t>(at))) return true;
    }
  }
  return false;
}

// Applies the records of a journal in order and keeps what the last seal covers.
class Validator {
 public:
  explicit Validator(JournalContents& contents) : contents(contents) {}

  // False when a record breaks a rule of the format (why: the reason); running is the
  // crc32 of [0, pos).
  bool Apply(const Record& record, int64_t pos, uint32_t running, JournalRefusal& why) {
    using Reason = JournalRefusal::Reason;
    const auto broken = [&](Reason reason, std::string detail) {
      why = {reason, pos, std::move(detail)};
      return false;
    };
    // A head record must stand at byte 0 and nowhere else; the two conditions have to agree, and
    // pos tells which way they differ.
    if ((pos == 0) != (record.tag == Tag::Head))
      return pos == 0 ? broken(Reason::NotAJournal, "no head record")
                      : broken(Reason::BrokenRule, "a second head record");
    Cursor cursor{record.payload, record.length};
    switch (record.tag) {
      case Tag::Head:
        return ApplyHead(std::string_view(record.payload, record.length), why);
      case Tag::File:
        return ApplyFile(cursor) || broken(Reason::BrokenRule, "a file record breaks a rule");
      case Tag::Folder: {
        std::string path = cursor.Text();
        if (!cursor.Finished() || !IsJournalPath(path))
          return broken(Reason::BrokenRule, "a folder record breaks a rule");
        contents.folders.push_back(std::move(path));
        return true;
      }
      case Tag::Data:
        return ApplyData(cursor, pos) || broken(Reason::BrokenRule, "a data record breaks a rule");
      case Tag::Seal:
        // It seals everything before it, or the journal was changed after its seal.
        if (std::string_view(record.payload, record.length) ==
            SealPayload(static_cast<uint64_t>(pos), running))
          return true;
        return broken(Reason::TornSeal, "the seal does not match the bytes before it");
    }
    return false;
  }

  // Everything read so far is sealed.
  void Commit(int64_t sealedEnd, uint32_t sealedCrc) {
    // Called with the position and crc after the seal record, so that both include the seal
    // itself. Remembering the list sizes is enough to undo later records, because records are only
    // ever appended.
    contents.sealedEnd = sealedEnd;
    contents.sealedCrc = sealedCrc;
    sealedFiles = contents.files.size();
    sealedFolders = contents.folders.size();
    sealedData = contents.data.size();
  }
  // Drops the records after the last seal.
  void DropUnsealed() {
    contents.files.resize(sealedFiles);
    contents.folders.resize(sealedFolders);
    contents.data.resize(sealedData);
  }

 private:
  // The head: this format's text, then whose journal it is.
  bool ApplyHead(std::string_view payload, JournalRefusal& why) {
    using Reason = JournalRefusal::Reason;
    // Without a 0 byte the whole payload is the text and nothing is left for the cursor, so the
    // fields below fail and the head is refused.
    const size_t textEnd = std::min(payload.find('\0'), payload.size());
    const std::string_view text = payload.substr(0, textEnd);
    if (text.substr(0, kHeadTextPrefix.size()) != kHeadTextPrefix) {
      why = {Reason::NotAJournal, 0, "no journal head"};
      return false;
    }
    // The prefix matched, so this is an undo journal of some other format version. The text after
    // the prefix goes into the message.
    if (text != kHeadText) {
      why = {Reason::UnsupportedVersion, 0, std::string(text.substr(kHeadTextPrefix.size()))};
      return false;
    }
    Cursor cursor{payload.data() + textEnd, payload.size() - textEnd};
    cursor.Number(1);  // the 0 byte after the text
    contents.owner.infoHash = cursor.Text();
    contents.owner.device = cursor.Number(8);
    contents.owner.inode = cursor.Number(8);
    if (cursor.Finished()) return true;
    why = {Reason::BrokenRule, 0, "the head record breaks a rule"};
    return false;
  }

  bool ApplyFile(Cursor& cursor) {
    const auto id = static_cast<uint32_t>(cursor.Number(4));
    JournalFileState state;
    const auto kind = cursor.Number(1);
    state.attributes.value = static_cast<uint32_t>(cursor.Number(4));
    state.size = static_cast<int64_t>(cursor.Number(8));
    state.relativePath = cursor.Text();
    state.linkTarget = cursor.Text();
    // Ids count up from 0 in record order, which lets a data record's id serve directly as an
    // index into contents.files. A gap or a repeated id is refused.
    if (!cursor.Finished() || id != contents.files.size() || kind > 2 || state.size < 0 ||
        !IsValidAttributes(state.attributes.value) || !IsJournalPath(state.relativePath))
      return false;
    state.kind = static_cast<JournalFileKind>(kind);
    // Only a regular file has bytes to record, so the other kinds must have size 0.
    if (state.kind != JournalFileKind::Regular && state.size != 0) return false;
    // A link needs a target and nothing else may have one: the record is refused when both sides
    // are true or both are false.
    if ((state.kind == JournalFileKind::Link) == state.linkTarget.empty()) return false;
    if (state.linkTarget.find('\0') != std::string::npos) return false;
    // A second record for the same path is refused, so a path has one recorded state.
    if (!paths.insert(state.relativePath).second) return false;
    contents.files.push_back(std::move(state));
    return true;
  }

  bool ApplyData(Cursor& cursor, int64_t pos) {
    DataRecord data;
    data.fileId = static_cast<uint32_t>(cursor.Number(4));
    data.offset = static_cast<int64_t>(cursor.Number(8));
    // The id must belong to a file record that came earlier, and a data record without bytes is
    // refused.
    if (!cursor.ok || cursor.left == 0 || data.fileId >= contents.files.size()) return false;
    data.length = static_cast<int64_t>(cursor.left);
    // Points at the file's bytes themselves, past the record header and the id and offset: for a
    // record at 1000 with 16 bytes of header and 12 of prefix, that is 1028.
    data.journalOffset = pos + static_cast<int64_t>(kHeaderSize + kDataPrefixSize);
    const JournalFileState& file = contents.files[data.fileId];
    // Subtracting instead of adding avoids an overflow with a huge offset. For a file of 100 bytes
    // and data of 30, offset 70 is accepted and 71 refused; data of 130 gives a limit of -30,
    // which no offset meets.
    if (file.kind != JournalFileKind::Regular || data.offset < 0 ||
        data.offset > file.size - data.length)
      return false;
    contents.data.push_back(data);
    return true;
  }

  JournalContents& contents;
  std::set<std::string> paths;
  size_t sealedFiles = 0;
  size_t sealedFolders = 0;
  size_t sealedData = 0;
};

}  // namespace

// crc32_z takes a size_t, so a length beyond 32 bits is not cut off as it would be with crc32.
// Passing an earlier result as crc continues it over the new bytes.
uint32_t Crc(uint32_t crc, const char* data, size_t size) {
  return static_cast<uint32_t>(crc32_z(crc, reinterpret_cast<const unsigned char*>(data), size));
}

// Needs only the payload's crc, not its bytes: crc32_combine joins it to the crc of the first 12
// header bytes, tag and length. A caller can therefore hash a large payload once and use the
// result here and in the running crc.
Header EncodeHeader(Tag tag, uint64_t payloadLength, uint32_t payloadCrc) {
  Header header;
  PutBytes(header.data(), static_cast<uint32_t>(tag), 4);
  PutBytes(header.data() + 4, payloadLength, 8);
  const uint32_t crc = static_cast<uint32_t>(
      crc32_combine(Crc(0, header.data(), 12), payloadCrc, static_cast<z_off_t>(payloadLength)));
  PutBytes(header.data() + 12, crc, 4);
  return header;
}

// Gives the same value as running the crc over the header and the payload in turn, without
// touching the payload again.
uint32_t RunningCrcAfter(uint32_t running, const Header& header, uint32_t payloadCrc,
                         uint64_t payloadLength) {
  return static_cast<uint32_t>(crc32_combine(Crc(running, header.data(), header.size()), payloadCrc,
                                             static_cast<z_off_t>(payloadLength)));
}

std::string HeadPayload(const JournalOwner& owner) {
  std::string out(kHeadText);
  out.push_back('\0');
  PutText(out, owner.infoHash);
  PutU64(out, owner.device);
  PutU64(out, owner.inode);
  return out;
}

std::string FilePayload(uint32_t id, const JournalFileState& state) {
  std::string out;
  // The fixed fields take 4 + 1 + 4 + 8 bytes and the two text lengths 4 each, 25 in all.
  out.reserve(25 + state.relativePath.size() + state.linkTarget.size());
  PutU32(out, id);
  out.push_back(static_cast<char>(state.kind));
  PutU32(out, state.attributes.value);
  PutU64(out, static_cast<uint64_t>(state.size));
  PutText(out, state.relativePath);
  PutText(out, state.linkTarget);
  return out;
}

std::string FolderPayload(std::string_view relativePath) {
  std::string out;
  PutText(out, relativePath);
  return out;
}

// Both values describe what lies before the seal record: its own offset and the crc of bytes [0,
// offset). The seal does not cover itself.
std::string SealPayload(uint64_t sealedLength, uint32_t crcBefore) {
  std::string out;
  PutU64(out, sealedLength);
  PutU32(out, crcBefore);
  return out;
}

std::string EncodeRecord(Tag tag, std::string_view payload) {
  const Header header = EncodeHeader(tag, payload.size(), Crc(0, payload.data(), payload.size()));
  std::string out(header.data(), header.size());
  out.append(payload);
  return out;
}

// Kept apart from the file's bytes so that a batch can write those straight from where they lie.
std::string DataPrefix(uint32_t fileId, int64_t offset) {
  std::string prefix;
  PutU32(prefix, fileId);
  PutU64(prefix, static_cast<uint64_t>(offset));
  return prefix;
}

std::string EncodeDataRecord(uint32_t fileId, int64_t offset, std::string_view bytes) {
  std::string payload = DataPrefix(fileId, offset);
  payload.append(bytes);
  return EncodeRecord(Tag::Data, payload);
}

Folder OpenBackupFolder(const std::string& installDir, bool create, std::error_code& error) {
  return Folder::OpenReal(installDir, kBackupFolderName, create, error);
}

OpenedJournal OpenJournalToRead(const std::string& installDir) {
  OpenedJournal opened;
  std::error_code error;
  // A missing folder or file means there is no journal, which is no fault and gets no reason. Any
  // other failure counts as Damaged, with things that are not a plain file told apart from read
  // errors. It uses the error of the call just made, so it must run before another call changes
  // it.
  const auto refuse = [&opened, &error] {
    const FileFault fault = FaultOf(error);
    opened.refusal = fault == FileFault::NotFound ? JournalState::None : JournalState::Damaged;
    if (opened.refusal == JournalState::None) return;
    const bool notAFile = fault == FileFault::LinkInTheWay || fault == FileFault::NotAFolder ||
                          fault == FileFault::IsAFolder || fault == FileFault::NotAFile;
    opened.why = {notAFile ? JournalRefusal::Reason::NotAFile : JournalRefusal::Reason::Unreadable,
                  -1, error.message()};
  };
  opened.folder = OpenBackupFolder(installDir, false, error);
  if (!opened.folder.IsOpen()) {
    refuse();
    return opened;
  }
  opened.file = opened.folder.OpenFile(kJournalFileName, {}, error);
  if (!opened.file.IsOpen()) refuse();
  return opened;
}

bool IsJournalPath(std::string_view relativePath) {
  if (!IsPlainRelativePath(relativePath)) return false;
  const std::string_view first = relativePath.substr(0, relativePath.find('/'));
  // Compares the whole first component, so the backup folder and all that lies in it are refused
  // as recorded paths, while a name that merely begins the same way is accepted.
  return first != kBackupFolderName;
}

// Judges the journal in a fixed order: a record that breaks a rule, a read failure, a bad record
// with a seal after it, a missing seal that the mark demands, no seal at all. Only when none of
// these applies is the result Sealed. Records are returned for a sealed journal, and for a damaged
// one only with toSalvage.
JournalContents ReadJournal(const File& journal, const HandOverMark& mark, bool toSalvage) {
  using Reason = JournalRefusal::Reason;
  using Mark = HandOverMark::State;
  const bool handedOver = mark.state != Mark::None;
  // Starts from empty contents, so no record read before the damage reaches the caller by
  // accident.
  const auto damaged = [handedOver](JournalRefusal why) {
    JournalContents only;
    only.state = JournalState::Damaged;
    only.refusal = std::move(why);
    only.refusal.handedOver = handedOver;
    return only;
  };
  JournalContents contents;
  std::error_code error;
  const std::optional<int64_t> size = journal.Size(error);
  if (!size) return damaged({Reason::Unreadable, -1, error.message()});
  WindowReader reader(journal, *size);
  Validator validator(contents);
  bool sealed = false;
  bool markMet = false;  // the seal the mark names was read, with the mark's crc
  int64_t pos = 0;
  uint32_t running = 0;  // crc32 of [0, pos)
  Record record;
  JournalRefusal why;
  while (pos < reader.Size() && ReadRecord(reader, pos, record)) {
    // The record's checksum held, so this is no torn write: a broken rule makes the journal
    // damaged at once, even after a good seal.
    if (!validator.Apply(record, pos, running, why)) return damaged(why);
    // Compared before running moves on, because the mark, like the seal, holds the crc of the
    // bytes before the seal record.
    if (record.tag == Tag::Seal && mark.state == Mark::Valid && pos == mark.seal.offset &&
        running == mark.seal.crc)
      markMet = true;
    running = RunningCrcAfter(running, record.header, record.payloadCrc, record.length);
    pos += record.Size();
    if (record.tag == Tag::Seal) {
      validator.Commit(pos, running);
      sealed = true;
    }
  }
  // Must come before the bad-record test, or a read error would pass for the torn tail of a run
  // and its records would be dropped.
  if (reader.Failed()) return damaged({Reason::Unreadable, pos, "a read failed"});
  const bool badRecord = pos < reader.Size();
  // A bad record at pos: damage when a seal follows it, else the torn tail of a run.
  if (badRecord && SealFollows(journal, reader.Size(), pos))
    return damaged({Reason::Checksum, pos, "cut short or failing its checksum before a seal"});
  // Handed over: the installation may have changed under the seal the mark names (or,
  // with a mark that cannot be read, under the last one), so the journal must hold it.
  const bool lacksItsSeal =
      mark.state == Mark::Valid ? !markMet : handedOver && (!sealed || badRecord);
  // With a valid mark, that very seal must have been met; a torn tail after it does no harm. With
  // an unreadable mark, any bad record counts as damage, since nothing tells whether a seal was
  // lost there. Without a mark this never applies.
  if (lacksItsSeal) {
    const bool valid = mark.state == Mark::Valid;
    const std::string before =
        valid ? "before the seal at byte " + std::to_string(mark.seal.offset)
              : std::string(
                    "after the last sound seal, and the hand-over mark beside it cannot be "
                    "read to tell a torn tail");
    // Suppose the mark names the seal at 5000. Stopping at 4200 means records before it are lost,
    // stopping at 5000 means only the seal is, and getting beyond 5000 means that something other
    // than that seal stands there.
    const bool passedIt = valid && pos > mark.seal.offset;
    const bool atIt = valid && pos == mark.seal.offset;
    if (passedIt)
      why = {Reason::BrokenRule, mark.seal.offset, "it is not the seal the hand-over mark names"};
    else if (badRecord)
      why = {Reason::Checksum, pos,
             atIt ? "cut short or failing its checksum (it is the seal)"
                  : "cut short or failing its checksum, " + before};
    else
      why = {Reason::CutShort, pos,
             atIt    ? "where the seal should begin"
             : valid ? before
                     : "with no seal, and the hand-over mark beside it cannot be read"};
    // Nothing follows the damage: every record before it verified. Worth a salvage when
    // they describe a path.
    if (!passedIt && (!contents.files.empty() || !contents.folders.empty())) {
      // All bytes up to the seal verified and their crc equals the mark's, so the records are
      // exactly those the lost seal covered.
      const bool whole = atIt && running == mark.seal.crc;
      why.salvage = JournalRefusal::Salvage{pos, whole};
    }
    // A caller that did not ask for a salvage still learns from the refusal that one is possible,
    // but gets no records.
    if (!toSalvage || !why.salvage) return damaged(why);
    contents.state = JournalState::Damaged;
    contents.refusal = std::move(why);
    contents.refusal.handedOver = true;
    return contents;
  }
  // Covers an empty file too. The records may each have verified, but no seal covers them, so none
  // are returned.
  if (!sealed) {
    JournalContents unsealed;
    unsealed.state = JournalState::Unsealed;
    return unsealed;
  }
  // Records after the last seal are left out even when they verified, since no seal covers them.
  validator.DropUnsealed();
  contents.state = JournalState::Sealed;
  return contents;
}

// Reads the journal with the mark beside it, then checks that it belongs to this folder and, when
// infoHash is given, to this metainfo. A refusal that leaves no records to use is returned as it
// is, before the owner is looked at.
JournalContents ReadOwnJournal(const Folder& folder, const File& journal,
                               const std::string& installDir,
                               const std::optional<std::string>& infoHash, bool toSalvage) {
  JournalContents contents = ReadJournal(journal, ReadHandOverMark(folder), toSalvage);
  // Read to salvage: records before the damage, the head (whose owner is checked) first.
  const bool salvaging = toSalvage && contents.state == JournalState::Damaged &&
                         contents.refusal.salvage && contents.refusal.salvage->verifiedEnd > 0;
  if (contents.state != JournalState::Sealed && !salvaging) return contents;
  // The folder is compared by device and inode, not by path: a renamed folder keeps its journal,
  // while a copy of it has another inode and is refused.
  const std::optional<JournalOwner> here = OwnerOf(installDir, infoHash.value_or(""));
  std::string differs;
  if (!here) {
    differs = "the installation folder cannot be looked at";
  } else if (here->device != contents.owner.device || here->inode != contents.owner.inode) {
    differs = "written for another installation folder (device " +
              std::to_string(contents.owner.device) + ", inode " +
              std::to_string(contents.owner.inode) + "; this folder: device " +
              std::to_string(here->device) + ", inode " + std::to_string(here->inode) + ")";
  } else if (infoHash && *infoHash != contents.owner.infoHash) {
    differs = "written for another metainfo (info-hash " +
              (contents.owner.infoHash.empty() ? std::string("none") : contents.owner.infoHash) +
              "; this repair's: " + *infoHash + ")";
  }
  if (differs.empty()) return contents;
  // The owner is known from the head alone: a salvage is refused the same way.
  JournalContents foreign;
  // Built afresh so that none of the foreign journal's records go along; only its owner does.
  foreign.state = JournalState::Foreign;
  foreign.refusal = {JournalRefusal::Reason::Foreign, 0, std::move(differs)};
  foreign.owner = contents.owner;
  return foreign;
}

}  // namespace mendwell::journal

namespace mendwell {

std::string BackupFolderPathOf(const std::string& installDir) {
  return PathInside(installDir, kBackupFolderName);
}

std::string JournalPathOf(const std::string& installDir) {
  return PathInside(BackupFolderPathOf(installDir), kJournalFileName);
}

// Empty when the folder's identity cannot be read. ReadOwnJournal then treats the journal as
// foreign, because nothing shows that it belongs here.
std::optional<JournalOwner> OwnerOf(const std::string& installDir, const std::string& infoHash) {
  const std::optional<FileIdentity> folder = IdentityOf(installDir);
  if (!folder) return std::nullopt;
  return JournalOwner{infoHash, folder->volume, folder->file};
}

namespace {

std::string RefusalReasonText(const JournalRefusal& refusal) {
  using Reason = JournalRefusal::Reason;
  // A negative offset means that no single record is to blame, so the text names none.
  const std::string at =
      refusal.offset >= 0 ? "the record at byte " + std::to_string(refusal.offset) + " " : "";
  switch (refusal.reason) {
    case Reason::None:
      return "";
    case Reason::Unreadable:
      return "it cannot be read: " + refusal.detail;
    case Reason::NotAFile:
      return "a link or something other than a file stands in its place or its folder's";
    case Reason::NotAJournal:
      return "it is no undo journal: " + refusal.detail;
    case Reason::UnsupportedVersion:
      return "it was written in format version " + refusal.detail +
             ", which this program does not read";
    case Reason::Checksum:
      return at + "is " + refusal.detail;
    case Reason::BrokenRule:
      return at + "is damaged: " + refusal.detail;
    case Reason::TornSeal:
      return at + "is a torn seal: " + refusal.detail;
    case Reason::Foreign:
      return "it is not this installation's: " + refusal.detail;
    case Reason::CutShort:
      return "it ends at byte " + std::to_string(refusal.offset) + ", " + refusal.detail;
  }
  return "";
}

}  // namespace

std::string JournalRefusalText(const JournalRefusal& refusal) {
  std::string text = RefusalReasonText(refusal);
  // Without a reason there is nothing to add to. Without a hand-over the reason stands alone, as
  // the warning about later changes does not apply.
  if (text.empty() || !refusal.handedOver) return text;
  text +=
      "; the installation was handed over to the download under this journal and may "
      "have changed since";
  if (!refusal.salvage) return text;
  if (refusal.salvage->verifiedEnd == 0) return text + "; no record before the damage verifies";
  return text + "; every record before byte " + std::to_string(refusal.salvage->verifiedEnd) +
         " verifies on its own checksum" +
         (refusal.salvage->whole ? " and they hold all the seal covered" : "");
}

// No info-hash is passed, so only the folder is compared: a sealed journal written here for
// another metainfo is still reported as Sealed.
JournalState InspectJournal(const std::string& installDir) {
  journal::OpenedJournal opened = journal::OpenJournalToRead(installDir);
  if (!opened.file.IsOpen()) return opened.refusal;
  return journal::ReadOwnJournal(opened.folder, opened.file, installDir, std::nullopt).state;
}

}  // namespace mendwell
