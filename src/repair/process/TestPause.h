// A test hook for crash tests (the README describes it for developers; a user's --help and
// man page leave it out): MENDWELL_TEST_PAUSE_MS=N sleeps N milliseconds (at most 10000) at
// each moment of the repair a kill should be able to land in: step 1, the journal before its
// seal, the seal before the hand-over mark, the mark before the first change of the
// installation, step 5 before each file it cuts and before the journal goes. It only slows
// those moments; without the variable it does nothing.
#pragma once

namespace mendwell {

void TestPause();

}  // namespace mendwell
