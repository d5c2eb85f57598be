// Private to fs/: the sorting of the generic (std::errc) codes that every platform shares.
#pragma once

#include "fs/FileError.h"

namespace mendwell {

FileFault FaultOfGeneric(int value);

}  // namespace mendwell
