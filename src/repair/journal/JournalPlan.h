// What the repair may change in the installation, decided from the engine's check before
// anything is written: for every such file its state now (kind, size, attributes, link text)
// and the byte ranges the download can overwrite or the integration can cut. The undo
// journal (UndoJournal.h) keeps exactly these; the free-space rule is sized from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/CheckVerdict.h"
#include "fs/FileAttributes.h"

namespace mendwell {

// The free space the repair needs: kJournalSpaceFactor × (1 + journal bytes + the bytes
// the download adds), at least kMinimumJournalSpace; the free space must be greater.
inline constexpr uint64_t kJournalSpaceFactor = 3;
inline constexpr uint64_t kMinimumJournalSpace = 629145600;  // 600 MiB

// What was at a path before the repair.
enum class JournalFileKind : uint8_t {
  Missing = 0,  // nothing: the repair creates the file
  Regular = 1,  // a regular file
  Link = 2,     // a symbolic link: the repair replaces it by a regular file
};

// One path's state before the repair, relative to the installation ('/' separators).
struct JournalFileState {
  std::string relativePath;
  JournalFileKind kind = JournalFileKind::Missing;
  int64_t size = 0;        // Regular: its length
  FileAttributes attributes;  // Regular
  std::string linkTarget;  // Link: the text of the link
};

// Bytes [offset, offset + length) of one file.
struct ByteRange {
  int64_t offset = 0;
  int64_t length = 0;
  int64_t End() const { return offset + length; }
  bool operator==(const ByteRange&) const = default;
};

struct PlannedFile {
  JournalFileState before;
  std::vector<ByteRange> ranges;  // sorted, disjoint, inside [0, before.size)
  int64_t downloadAdds = 0;       // bytes the download adds beyond the present length
};

struct JournalPlan {
  std::string installDir;                   // no trailing separator
  std::string infoHash;                     // the metainfo's v1 info-hash in hex
  std::vector<PlannedFile> files;           // torrent order, then other read-only files
  std::vector<std::string> createdFolders;  // folders the download creates, parents first
  int64_t journalBytes = 0;                 // sum of every file's ranges
  int64_t downloadAddedBytes = 0;           // sum of every file's downloadAdds

  std::string FullPath(const std::string& relativePath) const;
};

// Plans the journal from the check's verdict and the installation's read-only files
// (full paths). A file is in the plan when the download or the integration can change
// it: bytes in a bad piece, a length other than the metainfo's, a missing file, a link,
// or a read-only file (its read-only state is lifted after the seal). Its ranges are the bytes
// inside bad pieces that exist now, plus the tail beyond the metainfo's length. Paths
// the repair cannot use (a folder or device in a file's place) are left out. Looks at
// the disk only to find the missing folders of missing files and the state of
// read-only files outside the torrent.
JournalPlan MakeJournalPlan(const std::string& installDir, const CheckVerdict& verdict,
                            const std::vector<std::string>& readOnlyFiles);

// The free space the repair needs for this plan (see kJournalSpaceFactor).
uint64_t NeededJournalSpace(const JournalPlan& plan);
// The rule: the free space must be greater than the needed space.
inline bool HasBackupSpace(uint64_t freeSpace, uint64_t neededSpace) {
  return freeSpace > neededSpace;
}
// The most journal bytes a free space can pass the rule for.
inline uint64_t JournalSpaceBudget(uint64_t freeSpace) { return freeSpace / kJournalSpaceFactor; }

}  // namespace mendwell
