// What the system keeps of a file beside its bytes that a repair may change and must put
// back: on POSIX its permission bits (07777), on Windows its attribute flags. The value is
// the platform's own and is stored as it is (the undo journal keeps it); outside this
// layer it is only compared, stored and handed back. Read-only is the one concept the
// repair needs of it: no write bit for the owner on POSIX, the read-only attribute on
// Windows.
#pragma once

#include <cstdint>

namespace mendwell {

struct FileAttributes {
  uint32_t value = 0;
  bool operator==(const FileAttributes&) const = default;
};

// True when the file may not be written as it stands.
bool IsReadOnly(FileAttributes attributes);
// The same attributes with the read-only state lifted (on POSIX the owner's write bit
// set, the other bits kept).
FileAttributes WithoutReadOnly(FileAttributes attributes);
// True for a stored value this platform can have given (a journal holding any other is
// damaged).
bool IsValidAttributes(uint32_t value);

}  // namespace mendwell
