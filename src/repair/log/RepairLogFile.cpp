#include "repair/log/RepairLogFile.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "fs/Folder.h"
#include "fs/InstallFolder.h"

namespace mendwell {

namespace {

constexpr const char* kTrimmedName = "zq5repair.log.trim";

File OpenForAppending(const Folder& folder) {
  std::error_code error;
  return folder.OpenFile(kRepairLogFileName,
                         {.access = FileAccess::Write,
                          .creation = FileCreation::CreateIfMissing,
                          .append = true,
                          .rights = NewFileRights::OthersRead},
                         error);
}

int64_t SizeOf(const File& file) {
  std::error_code error;
  return file.Size(error).value_or(0);
}

}  // namespace

RepairLogFile::RepairLogFile(const std::string& folder) : folder(folder) {
  std::lock_guard lock(mutex);
  std::error_code error;
  const Folder dir = Folder::Open(folder, error);
  if (!dir.IsOpen()) return;
  file = OpenForAppending(dir);
  if (!file.IsOpen()) return;
  if (SizeOf(file) > kKeptBytes) TrimLocked(kKeptBytes - kRoom);
}

bool RepairLogFile::Open() const { return file.IsOpen(); }

void RepairLogFile::Append(const std::string& time, const std::string& text) {
  Append(std::vector<Line>{{time, text}});
}

void RepairLogFile::Append(const std::vector<Line>& lines) {
  constexpr size_t kMostAtOnce = static_cast<size_t>(kKeptBytes - kRoom);
  std::string block;
  for (const Line& line : lines) {
    std::string one = line.time + " " + line.text;
    for (char& c : one)
      if (c == '\n' || c == '\r') c = ' ';
    if (one.size() >= kMostAtOnce) one.resize(kMostAtOnce - 1);
    block += one;
    block += '\n';
  }
  // More than the file keeps at once: the newest lines, whole.
  if (block.size() > kMostAtOnce) block.erase(0, block.find('\n', block.size() - kMostAtOnce) + 1);
  std::lock_guard lock(mutex);
  if (!file.IsOpen() || block.empty()) return;
  const auto bytes = static_cast<int64_t>(block.size());
  // The oldest lines make room first; a line the file has no room for is lost.
  if (SizeOf(file) + bytes > kKeptBytes) TrimLocked(kKeptBytes - kRoom - bytes);
  if (!file.IsOpen() || SizeOf(file) + bytes > kKeptBytes) return;
  // Opened to append: each block lands whole at the end, whoever else writes the file.
  file.Append(block.data(), block.size());
}

void RepairLogFile::TrimLocked(int64_t keep) {
  std::error_code error;
  const Folder dir = Folder::Open(folder, error);
  if (!dir.IsOpen()) return;
  const File current = dir.OpenFile(kRepairLogFileName, {}, error);
  if (!current.IsOpen()) return;
  const int64_t total = SizeOf(current);
  if (total <= keep) return;
  std::vector<char> tail(static_cast<size_t>(keep));
  if (!current.ReadAt(total - keep, tail.data(), tail.size(), error)) return;
  // The oldest lines go whole: the kept part starts after the first line end in it.
  std::string_view kept(tail.data(), tail.size());
  const size_t firstEnd = kept.find('\n');
  kept = firstEnd == std::string_view::npos ? std::string_view() : kept.substr(firstEnd + 1);
  const File trimmed = dir.OpenFile(kTrimmedName,
                                    {.access = FileAccess::Write,
                                     .creation = FileCreation::CreateOrTruncate,
                                     .rights = NewFileRights::OthersRead},
                                    error);
  if (!trimmed.IsOpen() || !trimmed.WriteAt(0, kept.data(), kept.size(), error)) {
    dir.RemoveFile(kTrimmedName, error);
    return;
  }
  // The rename replaces the name itself, never what a link there would point to.
  if (!dir.Rename(kTrimmedName, kRepairLogFileName, error)) {
    dir.RemoveFile(kTrimmedName, error);
    return;
  }
  file = OpenForAppending(dir);
}

std::shared_ptr<RepairLogFile> OpenRepairLogFile(const std::string& installDir, bool enabled) {
  if (!enabled) return nullptr;
  auto file = std::make_shared<RepairLogFile>(installDir);
  return file->Open() ? file : nullptr;
}

}  // namespace mendwell
