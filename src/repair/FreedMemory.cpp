#include "repair/FreedMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace mendwell {

void ReturnFreedMemory() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

}  // namespace mendwell
