// The POSIX side of FileError.h and FileAttributes.h: errno values sorted, permission bits
// as the attributes.
#include <sys/stat.h>

#include <cerrno>

#include "fs/FileAttributes.h"
#include "fs/FileError.h"

namespace mendwell {

FileFault FaultOf(const std::error_code& error) {
  if (!error) return FileFault::None;
  // Both categories hold errno values on POSIX.
  if (error.category() != std::generic_category() && error.category() != std::system_category())
    return FileFault::Other;
  switch (error.value()) {
    case ENOENT:
      return FileFault::NotFound;
    case ENOTDIR:
      return FileFault::NotAFolder;
    case EISDIR:
      return FileFault::IsAFolder;
    case ELOOP:
      return FileFault::LinkInTheWay;
    case EINVAL:  // this layer's answer to a non-regular file where only one will do
    case ENXIO:   // a pipe without a reader, a socket
      return FileFault::NotAFile;
    case EACCES:
    case EPERM:
      return FileFault::AccessDenied;
    case ENOSPC:
    case EDQUOT:
      return FileFault::DiskFull;
    case EROFS:
      return FileFault::ReadOnlyDisk;
    case ENAMETOOLONG:
      return FileFault::NameTooLong;
    case EIO:
      return FileFault::DiskError;
    case EMFILE:
    case ENFILE:
      return FileFault::TooManyOpenFiles;
    case EBUSY:
    case ETXTBSY:
      return FileFault::InUse;
    case ENOMEM:
      return FileFault::OutOfMemory;
    default:
      return FileFault::Other;
  }
}

bool IsReadOnly(FileAttributes attributes) { return (attributes.value & S_IWUSR) == 0; }

FileAttributes WithoutReadOnly(FileAttributes attributes) {
  return {(attributes.value & 07777) | S_IWUSR};
}

bool IsValidAttributes(uint32_t value) { return value <= 07777; }

}  // namespace mendwell
