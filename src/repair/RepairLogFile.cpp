/*
 * Appends log lines to a file and keeps its size bounded. The constructor opens the file and trims
 * it at once if it is over kKeptBytes; Append then counts the bytes it writes and trims only after
 * the extra slack is used up. A trim copies the tail to a second file, renames that over the log
 * and opens the log again. The mutex covers the descriptor and the size, which have to change
 * together.
 */
#include "repair/RepairLogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
  size = SizeOf(file.Get());
  if (size > kKeptBytes) TrimLocked();
}

bool RepairLogFile::Open() const { return file.Valid(); }

void RepairLogFile::Append(const std::string& time, const std::string& text) {
  std::lock_guard lock(mutex);
  if (!file.Valid()) return;
  std::string line = time + " " + text;
  // One call must stay one line in the file, since trimming cuts at line ends.
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  line += '\n';
  // O_APPEND: each line lands whole at the end, whoever else writes the file.
  const ssize_t written = ::write(file.Get(), line.data(), line.size());
  if (written > 0) size += written;
  // The slack spares a rewrite on each append: with 1048576 bytes kept and 65536 of slack, a trim
  // starts above 1114112 bytes.
  if (size > kKeptBytes + kSlack) TrimLocked();
}

// The caller holds the mutex. A failure before the rename leaves the current log and its
// descriptor in use, so appending goes on.
void RepairLogFile::TrimLocked() {
  UniqueFd dir = OpenFolder(folder);
  if (!dir.Valid()) return;
  UniqueFd current = OpenRegularFileAt(dir.Get(), kRepairLogFileName, O_RDONLY);
  if (!current.Valid()) return;
  const int64_t total = SizeOf(current.Get());
  if (total <= kKeptBytes) return;
  std::vector<char> tail(static_cast<size_t>(kKeptBytes));
  if (!ReadAllAt(current.Get(), tail.data(), tail.size(), total - kKeptBytes)) return;
  // The oldest lines go whole: the kept part starts after the first line end in it.
  std::string_view kept(tail.data(), tail.size());
  // The tail may begin in the middle of a line, so everything up to its first line end is dropped;
  // a tail without one leaves an empty log.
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
  // The old descriptor still refers to the replaced file, so appends through it would no longer
  // reach the log under its name.
  file = OpenForAppending(dir.Get());
  size = file.Valid() ? SizeOf(file.Get()) : 0;
}

std::shared_ptr<RepairLogFile> OpenRepairLogFile(const std::string& installDir, bool enabled) {
  if (!enabled) return nullptr;
  auto file = std::make_shared<RepairLogFile>(installDir);
  return file->Open() ? file : nullptr;
}

}  // namespace mendwell
