// A small tmpfs mounted on a folder for the test's life, so that a disk can fill up;
// Mounted() is false when this process may not mount.
#pragma once

#include <sys/mount.h>

#include <filesystem>
#include <string>

namespace mendwell::test {

class SmallDisk {
 public:
  SmallDisk(const std::filesystem::path& folder, const std::string& size) : folder(folder) {
    std::filesystem::create_directories(folder);
    mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted) ::umount2(folder.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool Mounted() const { return mounted; }

 private:
  std::filesystem::path folder;
  bool mounted = false;
};

}  // namespace mendwell::test
