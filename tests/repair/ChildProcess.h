// Runs a piece of a test in a forked child, optionally without root's privileges, and
// returns what the child answered.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace mendwell::test {

inline constexpr int kNobody = 65534;

// The child's exit status (0..255), or -1 when it did not exit normally. With
// unprivileged, the child runs as uid and gid 65534 ("nobody"), where permission bits
// hold again; it answers 99 when it cannot drop root.
inline int RunInChild(const std::function<int()>& body, bool unprivileged) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (unprivileged && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(99);
    ::_exit(body());
  }
  if (pid < 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Lets everyone enter and read the folder (a temporary folder is the owner's only).
inline void OpenFolderToAll(const std::filesystem::path& folder, bool writable = false) {
  using std::filesystem::perms;
  std::filesystem::permissions(
      folder, perms::owner_all | perms::group_read | perms::group_exec | perms::others_read |
                  perms::others_exec |
                  (writable ? perms::group_write | perms::others_write : perms::none));
}

}  // namespace mendwell::test
