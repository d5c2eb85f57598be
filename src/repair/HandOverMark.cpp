/*
 * Keeps a small file of fixed size that names one journal seal by its offset and crc. Writing goes
 * through a temporary name and a rename, reading accepts only the exact layout with a matching
 * checksum, and removal clears both names. The encoder and the reader must agree byte for byte, so
 * they change together.
 */
#include "repair/HandOverMark.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "fs/NoFollowFile.h"
#include "repair/JournalFormat.h"

namespace mendwell::journal {
namespace {

constexpr std::string_view kMarkText = "mendwell hand-over 1";
// The text, its 0 byte, the seal's payload (u64 offset, u32 crc), then the u32 crc32 of
// everything before.
constexpr size_t kMarkSize = kMarkText.size() + 1 + kSealPayloadSize + 4;

// The lowest byte comes first: 34 12 gives 0x1234. The cast to unsigned char keeps a byte above
// 0x7f from being sign-extended over the higher bits.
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

HandOverMark ReadHandOverMark(int folderFd) {
  HandOverMark mark;
  UniqueFd file = OpenRegularFileAt(folderFd, kHandOverMarkFileName, O_RDONLY);
  if (!file.Valid()) {
    // Only a missing file leaves the initial state. A mark that is there but cannot be opened
    // counts as Damaged, so it is not taken for no mark.
    if (errno != ENOENT) mark.state = HandOverMark::State::Damaged;
    return mark;
  }
  // Each early return below reports this state; Valid is set only after the last test.
  mark.state = HandOverMark::State::Damaged;
  struct stat st {};
  char bytes[kMarkSize];
  if (::fstat(file.Get(), &st) != 0 || st.st_size != static_cast<off_t>(kMarkSize) ||
      !ReadAllAt(file.Get(), bytes, kMarkSize, 0))
    return mark;
  const std::string_view read(bytes, kMarkSize);
  const size_t trailer = kMarkSize - 4;
  if (read.substr(0, kMarkText.size() + 1) != std::string(kMarkText) + '\0' ||
      LittleEndian(bytes + trailer, 4) != Crc(0, bytes, trailer))
    return mark;
  const char* payload = bytes + kMarkText.size() + 1;
  mark.seal.offset = static_cast<int64_t>(LittleEndian(payload, 8));
  mark.seal.crc = static_cast<uint32_t>(LittleEndian(payload + 8, 4));
  if (mark.seal.offset <= 0) return mark;
  mark.state = HandOverMark::State::Valid;
  return mark;
}

bool WriteHandOverMark(int folderFd, const JournalSeal& seal) {
  const std::string bytes = EncodeHandOverMark(seal);
  UniqueFd file =
      OpenRegularFileAt(folderFd, kHandOverMarkTempName, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The bytes are synced before the rename, or a crash could leave the final name on a file whose
  // content never reached the disk.
  if (!file.Valid() || !WriteAllAt(file.Get(), bytes.data(), bytes.size(), 0) ||
      ::fdatasync(file.Get()) != 0)
    return false;
  // The rename puts the whole new mark in place of the old one, never a part of it.
  return ::renameat(folderFd, kHandOverMarkTempName, folderFd, kHandOverMarkFileName) == 0 &&
         ::fsync(folderFd) == 0;
}

bool RemoveHandOverMark(int folderFd, bool sync) {
  bool removed = false;
  for (const char* name : {kHandOverMarkFileName, kHandOverMarkTempName}) {
    if (::unlinkat(folderFd, name, 0) == 0)
      removed = true;
    else if (errno != ENOENT)
      return false;
  }
  // The folder is synced only when a name really went away.
  return !removed || !sync || ::fsync(folderFd) == 0;
}

}  // namespace mendwell::journal
