// Runs a check in a child process that has dropped root's privileges, where permission
// bits are enforced again.
#pragma once

#include <functional>

namespace mendwell::test {

// Runs check in a forked child as the unprivileged user "nobody" (when the process is
// root; otherwise as the current user) and returns its result. False when the child
// could not be started or could not drop its privileges.
#ifndef _WIN32
bool RunsAsUnprivileged(const std::function<bool()>& check);
#else
// Under wine every access check is the Unix process's own: a test that needs another user
// skips first (GTEST_SKIP() << kNoOtherUser); reaching this fails the test.
inline constexpr const char* kNoOtherUser =
    "runs a check as another, unprivileged user: a Windows process under wine has the rights of "
    "the Unix user running wine, and the test makes no second user";
inline bool RunsAsUnprivileged(const std::function<bool()>&) { return false; }
#endif

}  // namespace mendwell::test
