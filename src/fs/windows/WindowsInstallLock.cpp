// The Windows side of InstallLock.h: LockFileEx takes a file, not a folder, so the lock is
// held on a file of its own in the installation (kInstallLockFileName), hidden, and deleted
// by the system when its handle closes, however the process ends.
#include "fs/InstallFolder.h"
#include "fs/InstallLock.h"
#include "fs/windows/WindowsFs.h"

namespace mendwell {

InstallLockResult LockInstallation(const std::string& folder) {
  const std::wstring path = windows::WidePath(windows::Inside(folder, kInstallLockFileName));
  for (int attempt = 0;; ++attempt) {
    HANDLE handle =
        ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      // The file of a repair that is ending is refused while its deletion is pending.
      if (::GetLastError() == ERROR_ACCESS_DENIED && attempt < 20) {
        ::Sleep(10);
        continue;
      }
      return InstallLockResult::Failed;
    }
    OVERLAPPED whole{};
    if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole))
      return InstallLockResult::Held;  // the handle stays open for the life of the process
    const DWORD code = ::GetLastError();
    ::CloseHandle(handle);
    return code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING ? InstallLockResult::Taken
                                                                    : InstallLockResult::Failed;
  }
}

}  // namespace mendwell
