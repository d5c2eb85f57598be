// How a file operation failed, in the terms the repair decides on. An operation of this
// layer reports its failure as a std::error_code holding the system's own code (its
// message() is the system's text); FaultOf sorts it, so that no caller looks at a
// platform's numbers. Codes of std::errc (the generic category) are sorted on every
// platform, the system category's as the platform defines it.
#pragma once

#include <cstdint>
#include <system_error>

namespace mendwell {

enum class FileFault : uint8_t {
  None,          // no error
  NotFound,      // nothing at the path
  NotAFolder,    // a file stands where the path needs a folder
  IsAFolder,     // a folder stands where a file is wanted
  LinkInTheWay,  // a link at a name that is never followed, or links that lead round
  NotAFile,      // something other than a regular file: a pipe, socket or device
  AccessDenied,  // the user may not do it
  DiskFull,      // no room left, or the user's quota is used up
  ReadOnlyDisk,  // the file system is mounted read-only
  NameTooLong,
  DiskError,         // the device failed to read or write
  TooManyOpenFiles,  // the process's or the system's limit of open files is reached
  InUse,             // another program holds the file (busy; a sharing violation on Windows)
  OutOfMemory,
  Other,
};

FileFault FaultOf(const std::error_code& error);

}  // namespace mendwell
