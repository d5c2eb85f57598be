// What a File is on every platform: it owns its handle, closes it once and hands it on when
// moved; the platform files open, read, write and close.
#include "fs/File.h"

namespace mendwell {

File::~File() { Close(); }

File::File(File&& other) noexcept : handle(other.handle) { other.handle = kNoHandle; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    handle = other.handle;
    other.handle = kNoHandle;
  }
  return *this;
}

}  // namespace mendwell
