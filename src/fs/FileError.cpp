// The sorting of std::errc codes, the same on every platform; each platform's FaultOf
// sorts its own system codes and hands the generic ones here.
#include "fs/FileError.h"

#include "fs/GenericFault.h"

namespace mendwell {

FileFault FaultOfGeneric(int value) {
  switch (static_cast<std::errc>(value)) {
    case std::errc::no_such_file_or_directory:
      return FileFault::NotFound;
    case std::errc::not_a_directory:
      return FileFault::NotAFolder;
    case std::errc::is_a_directory:
      return FileFault::IsAFolder;
    case std::errc::too_many_symbolic_link_levels:
      return FileFault::LinkInTheWay;
    case std::errc::invalid_argument:  // this layer's answer to a non-regular file where only
                                       // one will do
    case std::errc::no_such_device_or_address:  // a pipe without a reader, a socket
      return FileFault::NotAFile;
    case std::errc::permission_denied:
    case std::errc::operation_not_permitted:
      return FileFault::AccessDenied;
    case std::errc::no_space_on_device:
      return FileFault::DiskFull;
    case std::errc::read_only_file_system:
      return FileFault::ReadOnlyDisk;
    case std::errc::filename_too_long:
      return FileFault::NameTooLong;
    case std::errc::io_error:
      return FileFault::DiskError;
    case std::errc::too_many_files_open:
    case std::errc::too_many_files_open_in_system:
      return FileFault::TooManyOpenFiles;
    case std::errc::device_or_resource_busy:
    case std::errc::text_file_busy:
      return FileFault::InUse;
    case std::errc::not_enough_memory:
      return FileFault::OutOfMemory;
    default:
      return FileFault::Other;
  }
}

}  // namespace mendwell
