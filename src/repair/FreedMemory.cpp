#include "repair/FreedMemory.h"

#include <cstdlib>  // defines __GLIBC__ on the C library that has the calls below

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace mendwell {

void BoundHeapArenas() {
#if defined(__GLIBC__)
  ::mallopt(M_ARENA_MAX, kHeapArenas);
#endif
}

void ReturnFreedMemory() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

}  // namespace mendwell
