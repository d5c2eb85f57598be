#include "repair/RepairLogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "fs/InstallFolder.h"

namespace mendwell {

namespace {

constexpr const char* kTrimmedName = "zq5repair.log.trim";

UniqueFd OpenFolder(const std::string& folder) {
  return UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

UniqueFd OpenForAppending(int folderFd) {
  return OpenRegularFileAt(folderFd, kRepairLogFileName, O_WRONLY | O_CREAT | O_APPEND, 0644);
}

int64_t SizeOf(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

}  // namespace

RepairLogFile::RepairLogFile(const std::string& folder) : folder(folder) {
  std::lock_guard lock(mutex);
  UniqueFd dir = OpenFolder(folder);
  if (!dir.Valid()) return;
  file = OpenForAppending(dir.Get());
  if (!file.Valid()) return;
  if (SizeOf(file.Get()) > kKeptBytes) TrimLocked(kKeptBytes - kRoom);
}

bool RepairLogFile::Open() const { return file.Valid(); }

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
  if (!file.Valid() || block.empty()) return;
  const auto bytes = static_cast<int64_t>(block.size());
  // The oldest lines make room first; a line the file has no room for is lost.
  if (SizeOf(file.Get()) + bytes > kKeptBytes) TrimLocked(kKeptBytes - kRoom - bytes);
  if (!file.Valid() || SizeOf(file.Get()) + bytes > kKeptBytes) return;
  // O_APPEND: each block lands whole at the end, whoever else writes the file.
  [[maybe_unused]] const ssize_t written = ::write(file.Get(), block.data(), block.size());
}

void RepairLogFile::TrimLocked(int64_t keep) {
  UniqueFd dir = OpenFolder(folder);
  if (!dir.Valid()) return;
  UniqueFd current = OpenRegularFileAt(dir.Get(), kRepairLogFileName, O_RDONLY);
  if (!current.Valid()) return;
  const int64_t total = SizeOf(current.Get());
  if (total <= keep) return;
  std::vector<char> tail(static_cast<size_t>(keep));
  if (!ReadAllAt(current.Get(), tail.data(), tail.size(), total - keep)) return;
  // The oldest lines go whole: the kept part starts after the first line end in it.
  std::string_view kept(tail.data(), tail.size());
  const size_t firstEnd = kept.find('\n');
  kept = firstEnd == std::string_view::npos ? std::string_view() : kept.substr(firstEnd + 1);
  UniqueFd trimmed = OpenRegularFileAt(dir.Get(), kTrimmedName, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!trimmed.Valid() || !WriteAllAt(trimmed.Get(), kept.data(), kept.size(), 0)) {
    ::unlinkat(dir.Get(), kTrimmedName, 0);
    return;
  }
  // The rename replaces the name itself, never what a link there would point to.
  if (::renameat(dir.Get(), kTrimmedName, dir.Get(), kRepairLogFileName) != 0) {
    ::unlinkat(dir.Get(), kTrimmedName, 0);
    return;
  }
  file = OpenForAppending(dir.Get());
}

std::shared_ptr<RepairLogFile> OpenRepairLogFile(const std::string& installDir, bool enabled) {
  if (!enabled) return nullptr;
  auto file = std::make_shared<RepairLogFile>(installDir);
  return file->Open() ? file : nullptr;
}

}  // namespace mendwell
