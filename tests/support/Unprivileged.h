// Runs a check in a child process that has dropped root's privileges, where permission
// bits are enforced again.
#pragma once

#include <functional>

namespace mendwell::test {

// Runs check in a forked child as the unprivileged user "nobody" (when the process is
// root; otherwise as the current user) and returns its result. False when the child
// could not be started or could not drop its privileges.
bool RunsAsUnprivileged(const std::function<bool()>& check);

}  // namespace mendwell::test
