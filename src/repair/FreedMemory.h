// How the process reuses memory it has freed. The C library keeps freed pages for later
// allocations in the arena of the thread that freed them: with an arena per thread, what
// the check's readers and step 3 let go of could not serve the download's allocations on
// other threads, and the process would go on counting both.
#pragma once

namespace mendwell {

// Every thread allocates from one arena, so what one step frees serves the next one's
// allocations. First thing in main, before any thread starts.
void ShareOneArena();

}  // namespace mendwell
