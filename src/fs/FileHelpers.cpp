#include "fs/FileHelpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <system_error>

namespace mendwell {
namespace {

// Closes a stdio file when it goes out of scope.
struct FileCloser {
  std::FILE* file;
  ~FileCloser() {
    if (file) std::fclose(file);
  }
};

// Reads one whole item of size bytes from in and writes it to out.
bool CopyOneItem(std::FILE* in, std::FILE* out, char* buffer, size_t size) {
  return std::fread(buffer, size, 1, in) == 1 && std::fwrite(buffer, size, 1, out) == 1;
}

// The length of the regular file at the path when it can be opened for reading; one open,
// never blocks.
std::optional<int64_t> OpenableFileSize(const std::string& path) {
  if (path.empty()) return std::nullopt;
  // Non-blocking, so that a named pipe cannot hold the caller; only regular files count.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  const bool isFile = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  if (!isFile) return std::nullopt;
  return static_cast<int64_t>(st.st_size);  // 64-bit: installed files above 2 GiB are common
}

}  // namespace

bool CanOpenFile(const std::string& path) { return OpenableFileSize(path).has_value(); }

bool PathExists(const std::string& path) {
  if (path.empty()) return false;
  return ::access(path.c_str(), F_OK) == 0;
}

bool MakeDirectory(const std::string& path) {
  if (path.empty()) return false;
  return ::mkdir(path.c_str(), 0777) == 0;
}

bool RemoveEmptyFolder(const std::string& path) {
  if (path.empty()) return false;
  return ::rmdir(path.c_str()) == 0;  // never through a link: rmdir does not follow one
}

std::string FileNameOfPath(const std::string& path) {
  size_t last = path.rfind(kSeparator);
  return last == std::string::npos ? path : path.substr(last + 1);
}

bool IsReadOnlyFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  return (st.st_mode & S_IWUSR) == 0;
}

bool MakeFileWritable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  return ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

bool DeleteFileAt(const std::string& path) {
  // unlink refuses folders, and removes a link rather than what it points to.
  return ::unlink(path.c_str()) == 0;
}

int64_t FileSize(const std::string& path) { return OpenableFileSize(path).value_or(0); }

int64_t CopyFilePrefix(const std::string& source, const std::string& destination, int64_t count) {
  if (count < 0) return 0;
  char buffer[4096];
  std::FILE* in = std::fopen(source.c_str(), "rb");
  if (!in) return 0;
  FileCloser inCloser{in};
  // Truncating the destination must never destroy the source itself.
  struct stat sourceStat {
  }, destinationStat{};
  if (::fstat(::fileno(in), &sourceStat) == 0 &&
      ::stat(destination.c_str(), &destinationStat) == 0 &&
      sourceStat.st_dev == destinationStat.st_dev && sourceStat.st_ino == destinationStat.st_ino)
    return 0;
  std::FILE* out = std::fopen(destination.c_str(), "wb");
  if (!out) return 0;
  FileCloser outCloser{out};

  const int64_t blocks = count / static_cast<int64_t>(sizeof buffer);
  const size_t remainder = static_cast<size_t>(count % static_cast<int64_t>(sizeof buffer));
  for (int64_t i = 0; i < blocks; ++i)
    if (!CopyOneItem(in, out, buffer, sizeof buffer)) return 0;
  if (remainder != 0 && !CopyOneItem(in, out, buffer, remainder)) return 0;
  return count;
}

uint64_t FreeSpaceOf(const std::string& folder) {
  if (folder.empty()) return 0;
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return 0;
  return static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
}

bool CopyFileOver(const std::string& source, const std::string& destination) {
  std::error_code ec;
  bool copied = std::filesystem::copy_file(source, destination,
                                           std::filesystem::copy_options::overwrite_existing, ec);
  return copied && !ec;
}

}  // namespace mendwell
