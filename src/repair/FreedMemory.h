// Hands the pages of freed memory back to the system. The C library keeps them for later
// allocations otherwise, in every thread's arena: after a step that let go of its large
// tables the process would go on counting them.
#pragma once

namespace mendwell {

void ReturnFreedMemory();

}  // namespace mendwell
