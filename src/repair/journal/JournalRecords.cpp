/*
 * Turns journal records into bytes and back. A record is a header of tag, payload length and crc,
 * followed by its payload; writers append fields in a fixed order and the decoders take them in
 * that same order, so both sides must change together. Decoders check only the shape of a payload,
 * while rules across records, and the crc comparison, are left to the reader.
 */
#include "repair/journal/JournalRecords.h"

#include <zlib.h>

#include <algorithm>

#include "fs/InstallFolder.h"
#include "fs/PathText.h"

namespace mendwell::journal {
namespace {

// Writes the lowest byte first whatever the machine's byte order: 258 in 4 bytes becomes 02 01 00
// 00.
void PutBytes(char* at, uint64_t value, int count) {
  for (int i = 0; i < count; ++i) at[i] = static_cast<char>((value >> (8 * i)) & 0xff);
}
void PutBytes(std::string& out, uint64_t value, int count) {
  for (int i = 0; i < count; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}
void PutU32(std::string& out, uint32_t value) { PutBytes(out, value, 4); }
void PutU64(std::string& out, uint64_t value) { PutBytes(out, value, 8); }
// The length goes in front and no terminator follows, so an empty text still takes 4 bytes.
void PutText(std::string& out, std::string_view text) {
  PutU32(out, static_cast<uint32_t>(text.size()));
  out.append(text);
}

uint64_t GetBytes(const char* at, int count) {
  uint64_t value = 0;
  // Starts at the highest byte, so 02 01 00 00 gives 258 again. The unsigned cast keeps a byte of
  // 0x80 or more from being sign-extended over the others.
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(at[i]);
  return value;
}

// Reads a payload field by field; any read past its end clears ok.
struct Cursor {
  const char* at;
  size_t left;
  bool ok = true;

  explicit Cursor(std::string_view payload) : at(payload.data()), left(payload.size()) {}

  uint64_t Number(int count) {
    // Once ok is cleared it stays so, and later reads give 0 without moving; callers can read all
    // fields and test once at the end.
    if (!ok || left < static_cast<size_t>(count)) return ok = false, 0;
    const uint64_t value = GetBytes(at, count);
    at += count;
    left -= static_cast<size_t>(count);
    return value;
  }
  std::string Text() {
    const uint64_t size = Number(4);
    // The stored length is held against the bytes left before the text is built, so a corrupt
    // length neither reads past the payload nor allocates for it.
    if (!ok || left < size) return ok = false, std::string();
    std::string text(at, size);
    at += size;
    left -= size;
    return text;
  }
  bool Finished() const { return ok && left == 0; }
};

bool IsTag(uint32_t value) {
  for (Tag tag : {Tag::Head, Tag::File, Tag::Folder, Tag::Data, Tag::Seal})
    if (value == static_cast<uint32_t>(tag)) return true;
  return false;
}

}  // namespace

uint32_t Crc(uint32_t crc, const char* data, size_t size) {
  return static_cast<uint32_t>(crc32_z(crc, reinterpret_cast<const unsigned char*>(data), size));
}

Header EncodeHeader(Tag tag, uint64_t payloadLength, uint32_t payloadCrc) {
  Header header;
  PutBytes(header.data(), static_cast<uint32_t>(tag), 4);
  PutBytes(header.data() + 4, payloadLength, 8);
  // The crc covers the first 12 header bytes and then the payload. Combining the two crcs gives
  // the same value as one pass over both, so the payload's bytes are not needed here.
  const uint32_t crc = static_cast<uint32_t>(
      crc32_combine(Crc(0, header.data(), 12), payloadCrc, static_cast<z_off_t>(payloadLength)));
  PutBytes(header.data() + 12, crc, 4);
  return header;
}

// Extends the crc of everything before a record over its whole header, crc field included, and its
// payload, without reading the payload a second time.
uint32_t RunningCrcAfter(uint32_t running, const Header& header, uint32_t payloadCrc,
                         uint64_t payloadLength) {
  return static_cast<uint32_t>(crc32_combine(Crc(running, header.data(), header.size()), payloadCrc,
                                             static_cast<z_off_t>(payloadLength)));
}

std::string HeadPayload(const JournalOwner& owner) {
  std::string out(kHeadText);
  // The 0 byte ends the text, so a reader can tell the format before it parses the owner fields.
  out.push_back('\0');
  PutText(out, owner.infoHash);
  PutU64(out, owner.device);
  PutU64(out, owner.inode);
  return out;
}

std::string FilePayload(uint32_t id, const JournalFileState& state) {
  std::string out;
  // The fixed part is 4 + 1 + 4 + 8 bytes for id, kind, attributes and size, plus two 4-byte text
  // lengths: 25.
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

// The reader rebuilds this payload from its own position and running crc and compares the bytes,
// so the layout must stay exact.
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

bool DecodeHeader(const char* header, Tag& tag, uint64_t& payloadLength) {
  const auto value = static_cast<uint32_t>(GetBytes(header, 4));
  payloadLength = GetBytes(header + 4, 8);
  // The limit is applied before the reader fetches the payload, so a corrupt length cannot make it
  // ask for a huge buffer. On failure tag is untouched, but payloadLength is already overwritten.
  if (!IsTag(value) || payloadLength > kMaxPayload) return false;
  tag = static_cast<Tag>(value);
  return true;
}

HeadFields DecodeHeadPayload(std::string_view payload) {
  HeadFields head;
  // Without a 0 byte find gives npos, which is cut to the payload's size: the cursor is then empty
  // and ownerRead ends up false. The text is still returned, as a view into the payload.
  const size_t textEnd = std::min(payload.find('\0'), payload.size());
  head.text = payload.substr(0, textEnd);
  Cursor cursor(payload.substr(textEnd));
  cursor.Number(1);  // the 0 byte after the text
  head.owner.infoHash = cursor.Text();
  head.owner.device = cursor.Number(8);
  head.owner.inode = cursor.Number(8);
  head.ownerRead = cursor.Finished();
  return head;
}

bool DecodeFilePayload(std::string_view payload, uint32_t& id, JournalFileState& state) {
  Cursor cursor(payload);
  id = static_cast<uint32_t>(cursor.Number(4));
  const auto kind = cursor.Number(1);
  state.attributes.value = static_cast<uint32_t>(cursor.Number(4));
  state.size = static_cast<int64_t>(cursor.Number(8));
  state.relativePath = cursor.Text();
  state.linkTarget = cursor.Text();
  // The kind is checked before the cast, so no value outside the enum gets into state. A size with
  // its top bit set turns negative and is left for the reader to refuse.
  if (!cursor.Finished() || kind > static_cast<uint64_t>(JournalFileKind::Link)) return false;
  state.kind = static_cast<JournalFileKind>(kind);
  return true;
}

bool DecodeFolderPayload(std::string_view payload, std::string& relativePath) {
  Cursor cursor(payload);
  relativePath = cursor.Text();
  return cursor.Finished();
}

bool DecodeSealPayload(std::string_view payload, uint64_t& sealedLength, uint32_t& crcBefore) {
  Cursor cursor(payload);
  sealedLength = cursor.Number(8);
  crcBefore = static_cast<uint32_t>(cursor.Number(4));
  return cursor.Finished();
}

bool DecodeDataPrefix(std::string_view payload, uint32_t& fileId, int64_t& offset) {
  Cursor cursor(payload);
  fileId = static_cast<uint32_t>(cursor.Number(4));
  offset = static_cast<int64_t>(cursor.Number(8));
  // Tests ok and not Finished, because the saved bytes follow the prefix.
  return cursor.ok;
}

bool IsJournalPath(std::string_view relativePath) {
  if (!IsPlainRelativePath(relativePath)) return false;
  // Without a '/' the whole path is the first part, so the backup folder's own name is refused as
  // well as paths below it.
  const std::string_view first = relativePath.substr(0, relativePath.find('/'));
  return first != kBackupFolderName;
}

}  // namespace mendwell::journal
