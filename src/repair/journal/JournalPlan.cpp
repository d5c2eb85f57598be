#include "repair/journal/JournalPlan.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_set>

#include "fs/PathText.h"
#include "fs/Paths.h"

namespace mendwell {
namespace {

bool PieceIsBad(const CheckVerdict& verdict, size_t piece) {
  // A piece the verdict has no flag for is taken as bad: keeping more is safe.
  return piece >= verdict.goodPieces.size() || !verdict.goodPieces[piece];
}

// The file's bytes that lie in bad pieces, relative to the file, up to its expected end;
// adjacent pieces give one range.
std::vector<ByteRange> BadRangesOf(const CheckVerdict& verdict, const InstalledFile& file) {
  std::vector<ByteRange> ranges;
  if (verdict.pieceLength <= 0 || file.expectedSize <= 0 || file.offset < 0) return ranges;
  const int64_t begin = file.offset;
  const int64_t end = file.offset + file.expectedSize;
  for (auto piece = static_cast<size_t>(begin / verdict.pieceLength);
       verdict.PieceStart(piece) < end; ++piece) {
    if (!PieceIsBad(verdict, piece)) continue;
    const int64_t from = std::max(begin, verdict.PieceStart(piece)) - begin;
    const int64_t to = std::min(end, verdict.PieceStart(piece) + verdict.pieceLength) - begin;
    if (!ranges.empty() && ranges.back().End() == from)
      ranges.back().length += to - from;
    else
      ranges.push_back({from, to - from});
  }
  return ranges;
}

// Keeps only the bytes that exist on disk now: [0, size).
void ClipTo(std::vector<ByteRange>& ranges, int64_t size) {
  size_t kept = 0;
  for (; kept < ranges.size() && ranges[kept].offset < size; ++kept)
    ranges[kept].length = std::min(ranges[kept].End(), size) - ranges[kept].offset;
  ranges.resize(kept);
}

// Adds the tail an over-long file loses in the integration.
void AddTail(std::vector<ByteRange>& ranges, int64_t expectedSize, int64_t size) {
  if (size <= expectedSize) return;
  if (!ranges.empty() && ranges.back().End() == expectedSize)
    ranges.back().length = size - ranges.back().offset;
  else
    ranges.push_back({expectedSize, size - expectedSize});
}

// The path relative to installDir, or empty when it does not lie plainly inside it.
std::string RelativeTo(const std::string& installDir, const std::string& path) {
  // The listing's paths have the native separators (Windows takes '/' too); the relative
  // path is '/'-separated.
  if (path.size() <= installDir.size() + 1 || path.compare(0, installDir.size(), installDir) != 0 ||
      (path[installDir.size()] != '/' && path[installDir.size()] != kSeparator))
    return {};
  std::string relative = path.substr(installDir.size() + 1);
  std::replace(relative.begin(), relative.end(), kSeparator, '/');
  return IsPlainRelativePath(relative) ? relative : std::string();
}

// Appends each missing folder above a missing file, parents first, once.
void AddMissingFolders(JournalPlan& plan, std::set<std::string>& known,
                       const std::string& relativePath) {
  std::vector<std::string> missing;
  for (std::string folder = ParentOfRelativePath(relativePath); !folder.empty();
       folder = ParentOfRelativePath(folder)) {
    if (known.count(folder)) break;
    if (LookUp(plan.FullPath(folder), LinkRule::NoFollow)) break;
    missing.push_back(folder);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    known.insert(*it);
    plan.createdFolders.push_back(*it);
  }
}

// The planned file for one file of the torrent; false when the repair leaves it alone.
bool PlanTorrentFile(const CheckVerdict& verdict, const InstalledFile& file, bool readOnly,
                     PlannedFile& planned) {
  planned.before.relativePath = file.relativePath;
  switch (file.kind) {
    case InstalledFile::Kind::Missing:
      planned.before.kind = JournalFileKind::Missing;
      planned.downloadAdds = file.expectedSize;
      return true;
    case InstalledFile::Kind::Link:
      planned.before.kind = JournalFileKind::Link;
      planned.before.linkTarget = file.linkTarget;
      planned.downloadAdds = file.expectedSize;
      return true;
    case InstalledFile::Kind::Other:
      return false;
    case InstalledFile::Kind::Regular:
      break;
  }
  planned.before.kind = JournalFileKind::Regular;
  planned.before.size = file.sizeOnDisk;
  planned.before.attributes = file.attributes;
  planned.ranges = BadRangesOf(verdict, file);
  const bool anyBad = !planned.ranges.empty();
  ClipTo(planned.ranges, file.sizeOnDisk);
  AddTail(planned.ranges, file.expectedSize, file.sizeOnDisk);
  planned.downloadAdds = std::max<int64_t>(0, file.expectedSize - file.sizeOnDisk);
  return anyBad || file.sizeOnDisk != file.expectedSize || readOnly;
}

}  // namespace

std::string JournalPlan::FullPath(const std::string& relativePath) const {
  return PathInside(installDir, relativePath);
}

JournalPlan MakeJournalPlan(const std::string& installDir, const CheckVerdict& verdict,
                            const std::vector<std::string>& readOnlyFiles) {
  JournalPlan plan;
  plan.installDir = installDir;
  // Relative path of each read-only file, in list order, each once.
  std::vector<std::string> readOnly;
  std::set<std::string> readOnlySet;
  for (const std::string& path : readOnlyFiles) {
    std::string relative = RelativeTo(installDir, path);
    if (!relative.empty() && readOnlySet.insert(relative).second) readOnly.push_back(relative);
  }

  plan.files.reserve(verdict.files.size() + readOnly.size());  // at most: made once
  // Views of the verdict's planned paths, needed only to leave out read-only files
  // planned already.
  std::unordered_set<std::string_view> planned;
  std::set<std::string> knownFolders;
  for (const InstalledFile& file : verdict.files) {
    PlannedFile entry;
    const bool readOnlyFile = !readOnly.empty() && readOnlySet.count(file.relativePath) > 0;
    if (!PlanTorrentFile(verdict, file, readOnlyFile, entry)) continue;
    if (entry.before.kind == JournalFileKind::Missing)
      AddMissingFolders(plan, knownFolders, file.relativePath);
    if (!readOnly.empty()) planned.insert(file.relativePath);
    plan.files.push_back(std::move(entry));
  }
  // Read-only files outside the torrent: only their read-only state changes.
  for (const std::string& relative : readOnly) {
    if (planned.count(relative)) continue;
    const std::optional<EntryInfo> info = LookUp(plan.FullPath(relative), LinkRule::NoFollow);
    if (!info || info->kind != EntryKind::Regular) continue;
    PlannedFile entry;
    entry.before = {relative, JournalFileKind::Regular, info->size, info->attributes, {}};
    plan.files.push_back(std::move(entry));
  }

  for (const PlannedFile& file : plan.files) {
    for (const ByteRange& range : file.ranges) plan.journalBytes += range.length;
    plan.downloadAddedBytes += file.downloadAdds;
  }
  return plan;
}

uint64_t NeededJournalSpace(const JournalPlan& plan) {
  const uint64_t needed = kJournalSpaceFactor * (1 + static_cast<uint64_t>(plan.journalBytes) +
                                                 static_cast<uint64_t>(plan.downloadAddedBytes));
  return std::max(needed, kMinimumJournalSpace);
}

}  // namespace mendwell
