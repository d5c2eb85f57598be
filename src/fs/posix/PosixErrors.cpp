// The POSIX side of FileError.h and FileAttributes.h: errno values sorted, permission bits
// as the attributes.
#include <sys/stat.h>

#include <cerrno>

#include "fs/FileAttributes.h"
#include "fs/FileError.h"
#include "fs/GenericFault.h"

namespace mendwell {

FileFault FaultOf(const std::error_code& error) {
  if (!error) return FileFault::None;
  // Both categories hold errno values on POSIX.
  if (error.category() != std::generic_category() && error.category() != std::system_category())
    return FileFault::Other;
  // The user's quota has no std::errc of its own.
  if (error.value() == EDQUOT) return FileFault::DiskFull;
  return FaultOfGeneric(error.value());
}

bool IsReadOnly(FileAttributes attributes) { return (attributes.value & S_IWUSR) == 0; }

FileAttributes WithoutReadOnly(FileAttributes attributes) {
  return {(attributes.value & 07777) | S_IWUSR};
}

bool IsValidAttributes(uint32_t value) { return value <= 07777; }

}  // namespace mendwell
