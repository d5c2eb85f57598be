/*
 * Answers simple questions about a path and makes small changes there, starting from the path on
 * each call and keeping no state. The error code filled in by the lower layer is dropped, so
 * callers see only the plain result. Readability and length come from one open, in
 * OpenableFileSize, while existence and the read-only state come from a lookup.
 */
#include "fs/FileHelpers.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "fs/File.h"
#include "fs/Paths.h"

namespace mendwell {
namespace {

// The length of the regular file at the path when it can be opened for reading; one open,
// never blocks.
std::optional<int64_t> OpenableFileSize(const std::string& path) {
  if (path.empty()) return std::nullopt;
  std::error_code error;
  // regularOnly keeps its default of true, so a folder or a pipe fails to open and counts as no
  // file.
  const File file =
      File::Open(path, {.access = FileAccess::Read, .links = LinkRule::Follow}, error);
  if (!file.IsOpen()) return std::nullopt;
  return file.Size(error);  // 64-bit: installed files above 2 GiB are common
}

}  // namespace

bool CanOpenFile(const std::string& path) { return OpenableFileSize(path).has_value(); }

bool PathExists(const std::string& path) {
  if (path.empty()) return false;
  return LookUp(path, LinkRule::Follow).has_value();
}

bool MakeDirectory(const std::string& path) {
  if (path.empty()) return false;
  std::error_code error;
  return MakeFolder(path, error);
}

std::string FileNameOfPath(const std::string& path) {
  const size_t last = LastSeparatorOf(path);
  // A path ending in a separator gives an empty name: in "data/" last is 4 and substr(5) is empty.
  return last == std::string::npos ? path : path.substr(last + 1);
}

bool IsReadOnlyFile(const std::string& path) {
  const std::optional<EntryInfo> info = LookUp(path, LinkRule::Follow);
  // A path that cannot be looked up gives the same answer as a writable file.
  return info && IsReadOnly(info->attributes);
}

bool MakeFileWritable(const std::string& path) {
  const std::optional<EntryInfo> info = LookUp(path, LinkRule::Follow);
  std::error_code error;
  return info && SetAttributes(path, WithoutReadOnly(info->attributes), error);
}

bool DeleteFileAt(const std::string& path) {
  std::error_code error;
  return RemoveFile(path, error);
}

// An empty file gives 0 as well; CanOpenFile tells it from one that cannot be opened.
int64_t FileSize(const std::string& path) { return OpenableFileSize(path).value_or(0); }

int64_t CopyFilePrefix(const std::string& source, const std::string& destination, int64_t count) {
  if (count < 0) return 0;
  constexpr OpenOptions kAnyFile{.links = LinkRule::Follow, .regularOnly = false};
  std::error_code error;
  const File in = File::Open(source, kAnyFile, error);
  if (!in.IsOpen()) return 0;
  // Truncating the destination must never destroy the source itself.
  const std::optional<FileIdentity> sourceId = in.Identity();
  // Identities are compared instead of paths, so a hard link to the source is caught too. sourceId
  // is tested first because two empty optionals compare equal.
  if (sourceId && sourceId == IdentityOf(destination)) return 0;
  OpenOptions toWrite = kAnyFile;
  toWrite.access = FileAccess::Write;
  toWrite.creation = FileCreation::CreateOrTruncate;
  const File out = File::Open(destination, toWrite, error);
  if (!out.IsOpen()) return 0;

  // Block by block: a source that ends early leaves the blocks copied before.
  char buffer[4096];
  for (int64_t done = 0; done < count;) {
    const auto size = static_cast<size_t>(std::min<int64_t>(count - done, sizeof buffer));
    // ReadAt wants the whole block. With a count of 10000 and a source of 5000 bytes, the first
    // 4096 are copied, the second block fails and the result is 0.
    if (!in.ReadAt(done, buffer, size, error) || !out.WriteAt(done, buffer, size, error)) return 0;
    done += static_cast<int64_t>(size);
  }
  return count;
}

}  // namespace mendwell
