// The POSIX side of SystemInfo.h: os-release and uname, and the folders packages install into.
#include "fs/SystemInfo.h"

#include <sys/utsname.h>

#include <fstream>
#include <string_view>

namespace mendwell {

namespace {

// PRETTY_NAME of os-release, without its quotes; empty when there is none.
std::string DistributionName() {
  // The first file with the key decides. A file that cannot be opened makes the first getline
  // fail, so the loop simply moves on to the next path.
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
      constexpr std::string_view kKey = "PRETTY_NAME=";
      if (line.rfind(kKey, 0) != 0) continue;
      std::string value = line.substr(kKey.size());
      // The length check matters for a value that is one lone quote: front and back are then the
      // same character, and size() - 2 would wrap around.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front())
        value = value.substr(1, value.size() - 2);
      return value;
    }
  }
  return {};
}

// Compares text only, and the '/' after the root keeps lookalikes out: "/usr/lib" is below "/usr",
// but "/usrlocal" is not, since its character at index 4 is 'l'.
bool IsFolderOrBelow(std::string_view folder, std::string_view root) {
  return folder == root || (folder.size() > root.size() && folder.substr(0, root.size()) == root &&
                            folder[root.size()] == '/');
}

}  // namespace

std::string OperatingSystemText() {
  std::string text = DistributionName();
  utsname names{};
  if (::uname(&names) == 0) {
    // The separator goes in only after a distribution name, so a system without one starts
    // directly with the uname fields.
    if (!text.empty()) text += ", ";
    text += std::string(names.sysname) + " " + names.release + " " + names.machine;
  }
  return text.empty() ? std::string("unknown") : text;
}

bool IsSystemProgramFolder(const std::string& folder) {
  for (std::string_view root : {"/usr", "/bin", "/sbin"})
    if (IsFolderOrBelow(folder, root)) return true;
  return false;
}

}  // namespace mendwell
