/*
 * Encodes, reads, replaces and removes the small file that records under which seal the
 * installation was handed over. Reading accepts a mark only when its size, text, checksum and
 * offset all hold, and reports whatever else stands there as damaged rather than absent. Writing
 * goes through a temporary name, which is why removal clears both names.
 */
#include "repair/journal/HandOverMark.h"

#include <string_view>

#include "fs/File.h"
#include "fs/FileError.h"
#include "repair/journal/JournalRecords.h"

namespace mendwell::journal {
namespace {

// The 20 characters, the 0 byte, 12 payload bytes and 4 checksum bytes make a mark of 37 bytes.
constexpr std::string_view kMarkText = "mendwell hand-over 1";
// The text, its 0 byte, the seal's payload (u64 offset, u32 crc), then the u32 crc32 of
// everything before.
constexpr size_t kMarkSize = kMarkText.size() + 1 + kSealPayloadSize + 4;

// Starts at the highest byte: 34 12 (hex) gives 0x12, then 0x1234. The unsigned cast keeps bytes
// from 0x80 up from being sign-extended into the bits above.
uint64_t LittleEndian(const char* at, int count) {
  uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(at[i]);
  return value;
}

}  // namespace

std::string EncodeHandOverMark(const JournalSeal& seal) {
  std::string bytes(kMarkText);
  bytes.push_back('\0');
  bytes += SealPayload(static_cast<uint64_t>(seal.offset), seal.crc);
  const uint32_t crc = Crc(0, bytes.data(), bytes.size());
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((crc >> (8 * i)) & 0xff));
  return bytes;
}

HandOverMark ReadHandOverMark(const Folder& folder) {
  HandOverMark mark;
  std::error_code error;
  const File file = folder.OpenFile(kHandOverMarkFileName, {}, error);
  if (!file.IsOpen()) {
    // Only a file that is not there means no mark; one that exists but cannot be opened counts as
    // damaged.
    if (FaultOf(error) != FileFault::NotFound) mark.state = HandOverMark::State::Damaged;
    return mark;
  }
  // Set before the checks, so that each early return below reports damage; only the last step
  // makes it Valid.
  mark.state = HandOverMark::State::Damaged;
  char bytes[kMarkSize];
  if (file.Size(error) != static_cast<int64_t>(kMarkSize) ||
      !file.ReadAt(0, bytes, kMarkSize, error))
    return mark;
  const std::string_view read(bytes, kMarkSize);
  const size_t trailer = kMarkSize - 4;
  if (read.substr(0, kMarkText.size() + 1) != std::string(kMarkText) + '\0' ||
      LittleEndian(bytes + trailer, 4) != Crc(0, bytes, trailer))
    return mark;
  const char* payload = bytes + kMarkText.size() + 1;
  mark.seal.offset = static_cast<int64_t>(LittleEndian(payload, 8));
  mark.seal.crc = static_cast<uint32_t>(LittleEndian(payload + 8, 4));
  // The seal is already filled in here although the state stays Damaged, so callers must look at
  // the state before using it.
  if (mark.seal.offset <= 0) return mark;
  mark.state = HandOverMark::State::Valid;
  return mark;
}

bool WriteHandOverMark(const Folder& folder, const JournalSeal& seal, std::error_code& error) {
  const std::string bytes = EncodeHandOverMark(seal);
  const File file = folder.OpenFile(kHandOverMarkTempName,
                                    {.access = FileAccess::Write,
                                     .creation = FileCreation::CreateOrTruncate,
                                     .rights = NewFileRights::OwnerOnly},
                                    error);
  // The data is synced before the rename; otherwise a crash could leave the final name on contents
  // that never reached the disk.
  if (!file.IsOpen() || !file.WriteAt(0, bytes.data(), bytes.size(), error) ||
      !file.SyncData(error))
    return false;
  // The rename puts the whole new mark in place of the old one, never a part of it.
  return folder.Rename(kHandOverMarkTempName, kHandOverMarkFileName, error) && folder.Sync(error);
}

bool RemoveHandOverMark(const Folder& folder, std::error_code& error, bool sync) {
  bool removed = false;
  for (const char* name : {kHandOverMarkFileName, kHandOverMarkTempName}) {
    std::error_code removeError;
    if (folder.RemoveFile(name, removeError)) {
      removed = true;
    } else if (FaultOf(removeError) != FileFault::NotFound) {
      error = removeError;
      return false;
    }
  }
  // When neither name existed the folder did not change, so there is nothing to sync.
  return !removed || !sync || folder.Sync(error);
}

}  // namespace mendwell::journal
