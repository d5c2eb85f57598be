// How the process gives back memory it no longer uses. The C library keeps freed pages for
// later allocations, in the arena of the thread that freed them: after a step that let go
// of its large tables the process would go on counting them, and an arena per thread
// keeps one thread's freed memory from serving another's allocations.
#pragma once

namespace mendwell {

// The threads allocate from kHeapArenas arenas, so what the check's readers and step 3 free
// serves the download's allocations (an arena per thread held 79 MiB where 31 MiB were
// live). Two, not one: with one, the start-up's listing and the metainfo's load, and the
// check's readers on many cores, waited on its lock. First thing in main, before any
// thread starts.
inline constexpr int kHeapArenas = 2;
void BoundHeapArenas();

// Hands the pages of freed memory back to the system.
void ReturnFreedMemory();

}  // namespace mendwell
