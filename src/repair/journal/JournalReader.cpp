#include "repair/journal/JournalReader.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include "fs/FileAttributes.h"
#include "repair/journal/JournalRecords.h"

namespace mendwell::journal {
namespace {

constexpr size_t kReadWindow = size_t{8} << 20;

// A window over the journal, refilled with large reads as the parse moves on.
class WindowReader {
 public:
  WindowReader(const File& journal, int64_t size) : journal(journal), size(size) {}

  // The bytes [pos, pos + count), or nullptr when they run past the end or a read fails.
  const char* Bytes(int64_t pos, size_t count) {
    if (pos < 0 || pos + static_cast<int64_t>(count) > size) return nullptr;
    if (pos >= windowStart && pos + static_cast<int64_t>(count) <= windowStart + windowLength)
      return window.data() + (pos - windowStart);
    const auto length = static_cast<size_t>(
        std::min<int64_t>(size - pos, static_cast<int64_t>(std::max(count, kReadWindow))));
    window.resize(std::max(window.size(), length));
    windowStart = pos;
    windowLength = 0;
    std::error_code error;
    if (!journal.ReadAt(pos, window.data(), length, error)) {
      failed = true;
      return nullptr;
    }
    windowLength = static_cast<int64_t>(length);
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
  if (!header || !DecodeHeader(header, record.tag, record.length)) return false;
  std::memcpy(record.header.data(), header, kHeaderSize);
  record.payload = reader.Bytes(pos + kHeaderSize, record.length);
  if (!record.payload) return false;
  record.payloadCrc = Crc(0, record.payload, record.length);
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
  const uint32_t payloadCrc = Crc(0, bytes + kHeaderSize, kSealPayloadSize);
  uint64_t sealedLength = 0;
  uint32_t crcBefore = 0;
  return header == EncodeHeader(Tag::Seal, kSealPayloadSize, payloadCrc) &&
         DecodeSealPayload(std::string_view(bytes + kHeaderSize, kSealPayloadSize), sealedLength,
                           crcBefore) &&
         sealedLength == static_cast<uint64_t>(pos);
}

// After a bad record at from: true when a seal written later follows it, so that the bad
// record lies inside a sealed part (that seal's running crc cannot hold: it covers the bad
// bytes), or when the bytes cannot be read to tell.
bool SealFollows(const File& journal, int64_t size, int64_t from) {
  constexpr size_t kChunk = size_t{4} << 20;
  const std::string_view sealTag("SEAL");
  std::vector<char> chunk(kChunk + sealTag.size() - 1);
  for (int64_t start = from; start < size; start += kChunk) {
    const auto length = static_cast<size_t>(std::min<int64_t>(chunk.size(), size - start));
    std::error_code error;
    if (!journal.ReadAt(start, chunk.data(), length, error)) return true;
    const std::string_view bytes(chunk.data(), length);
    const size_t ownEnd = std::min(kChunk, length);  // candidates that start in this chunk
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
    if ((pos == 0) != (record.tag == Tag::Head))
      return pos == 0 ? broken(Reason::NotAJournal, "no head record")
                      : broken(Reason::BrokenRule, "a second head record");
    const std::string_view payload(record.payload, record.length);
    switch (record.tag) {
      case Tag::Head:
        return ApplyHead(payload, why);
      case Tag::File:
        return ApplyFile(payload) || broken(Reason::BrokenRule, "a file record breaks a rule");
      case Tag::Folder: {
        std::string path;
        if (!DecodeFolderPayload(payload, path) || !IsJournalPath(path))
          return broken(Reason::BrokenRule, "a folder record breaks a rule");
        contents.folders.push_back(std::move(path));
        return true;
      }
      case Tag::Data:
        return ApplyData(payload, pos) || broken(Reason::BrokenRule, "a data record breaks a rule");
      case Tag::Seal:
        // It seals everything before it, or the journal was changed after its seal.
        if (payload == SealPayload(static_cast<uint64_t>(pos), running)) return true;
        return broken(Reason::TornSeal, "the seal does not match the bytes before it");
    }
    return false;
  }

  // Everything read so far is sealed.
  void Commit(int64_t sealedEnd, uint32_t sealedCrc) {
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
    HeadFields head = DecodeHeadPayload(payload);
    const std::string_view text = head.text;
    if (text.substr(0, kHeadTextPrefix.size()) != kHeadTextPrefix) {
      why = {Reason::NotAJournal, 0, "no journal head"};
      return false;
    }
    if (text != kHeadText) {
      why = {Reason::UnsupportedVersion, 0, std::string(text.substr(kHeadTextPrefix.size()))};
      return false;
    }
    if (head.ownerRead) {
      contents.owner = std::move(head.owner);
      return true;
    }
    why = {Reason::BrokenRule, 0, "the head record breaks a rule"};
    return false;
  }

  bool ApplyFile(std::string_view payload) {
    uint32_t id = 0;
    JournalFileState state;
    if (!DecodeFilePayload(payload, id, state) || id != contents.files.size() || state.size < 0 ||
        !IsValidAttributes(state.attributes.value) || !IsJournalPath(state.relativePath))
      return false;
    if (state.kind != JournalFileKind::Regular && state.size != 0) return false;
    if ((state.kind == JournalFileKind::Link) == state.linkTarget.empty()) return false;
    if (state.linkTarget.find('\0') != std::string::npos) return false;
    if (!paths.insert(state.relativePath).second) return false;
    contents.files.push_back(std::move(state));
    return true;
  }

  bool ApplyData(std::string_view payload, int64_t pos) {
    DataRecord data;
    if (!DecodeDataPrefix(payload, data.fileId, data.offset) || payload.size() == kDataPrefixSize ||
        data.fileId >= contents.files.size())
      return false;
    data.length = static_cast<int64_t>(payload.size() - kDataPrefixSize);
    data.journalOffset = pos + static_cast<int64_t>(kHeaderSize + kDataPrefixSize);
    const JournalFileState& file = contents.files[data.fileId];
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

JournalContents ReadJournal(const File& journal, const HandOverMark& mark, bool toSalvage) {
  using Reason = JournalRefusal::Reason;
  using Mark = HandOverMark::State;
  const bool handedOver = mark.state != Mark::None;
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
    if (!validator.Apply(record, pos, running, why)) return damaged(why);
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
  if (reader.Failed()) return damaged({Reason::Unreadable, pos, "a read failed"});
  const bool badRecord = pos < reader.Size();
  // A bad record at pos: damage when a seal follows it, else the torn tail of a run.
  if (badRecord && SealFollows(journal, reader.Size(), pos))
    return damaged({Reason::Checksum, pos, "cut short or failing its checksum before a seal"});
  // Handed over: the installation may have changed under the seal the mark names (or,
  // with a mark that cannot be read, under the last one), so the journal must hold it.
  const bool lacksItsSeal =
      mark.state == Mark::Valid ? !markMet : handedOver && (!sealed || badRecord);
  if (lacksItsSeal) {
    const bool valid = mark.state == Mark::Valid;
    const std::string before =
        valid ? "before the seal at byte " + std::to_string(mark.seal.offset)
              : std::string(
                    "after the last sound seal, and the hand-over mark beside it cannot be "
                    "read to tell a torn tail");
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
      const bool whole = atIt && running == mark.seal.crc;
      why.salvage = JournalRefusal::Salvage{pos, whole};
    }
    if (!toSalvage || !why.salvage) return damaged(why);
    contents.state = JournalState::Damaged;
    contents.refusal = std::move(why);
    contents.refusal.handedOver = true;
    return contents;
  }
  if (!sealed) {
    JournalContents unsealed;
    unsealed.state = JournalState::Unsealed;
    return unsealed;
  }
  validator.DropUnsealed();
  contents.state = JournalState::Sealed;
  return contents;
}

}  // namespace mendwell::journal
