// How the process gives back memory it no longer uses. The C library keeps freed pages for
// later allocations, in the arena of the thread that freed them: after a step that let go
// of its large tables the process would go on counting them, and an arena per thread
// keeps one thread's freed memory from serving another's allocations.
#pragma once

namespace mendwell {

// Every thread allocates from one arena, so what the check's readers and step 3 free serves
// the download's allocations. First thing in main, before any thread starts.
void ShareOneArena();

// Hands the pages of freed memory back to the system.
void ReturnFreedMemory();

}  // namespace mendwell
