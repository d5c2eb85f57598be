// Small stateless file operations used on the installation and the backup folder.
// Paths are UTF-8 strings with native separators. No operation throws; a failure
// shows only in the result (false, 0 or an empty string).
#pragma once

#include <cstdint>
#include <string>

#include "fs/PathText.h"

namespace mendwell {

// True when the path names a regular file that can be opened for reading.
bool CanOpenFile(const std::string& path);
// True when something exists at the path (files and folders alike; false for "").
bool PathExists(const std::string& path);
// Creates one folder level; true only when it was created now.
bool MakeDirectory(const std::string& path);
// The part after the last separator; the whole path when there is none.
std::string FileNameOfPath(const std::string& path);
// True when the file is read-only (see FileAttributes.h); false when it cannot be looked at.
bool IsReadOnlyFile(const std::string& path);
// Lifts the file's read-only state, keeping its other attributes.
bool MakeFileWritable(const std::string& path);
// Removes a file (never a folder).
bool DeleteFileAt(const std::string& path);
// The file's length in bytes (64-bit), 0 when it cannot be opened or is not a regular file.
int64_t FileSize(const std::string& path);
// Copies exactly the first count bytes of source into destination (created or
// truncated). Returns count on success, 0 on any failure (a short source included). A
// negative count, or a destination that is the source file itself, is refused untouched.
int64_t CopyFilePrefix(const std::string& source, const std::string& destination, int64_t count);
// Bytes available to the calling user on the file system holding the path; 0 on failure.
uint64_t FreeSpaceOf(const std::string& folder);
// Copies a whole file over the destination (overwriting); true on success.
bool CopyFileOver(const std::string& source, const std::string& destination);

}  // namespace mendwell
