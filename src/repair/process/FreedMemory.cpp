/*
 * Passes both calls on to the heap functions of fs/System.h.
 */
#include "repair/process/FreedMemory.h"

#include "fs/System.h"

namespace mendwell {

void BoundHeapArenas() { LimitHeapArenas(kHeapArenas); }

void ReturnFreedMemory() { ReturnFreedHeapPages(); }

}  // namespace mendwell
