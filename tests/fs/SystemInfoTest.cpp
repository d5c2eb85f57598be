// What the program runs on, in words for the support log, and which folders are the
// system's own program folders.
#include "fs/SystemInfo.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <string>

namespace mendwell {
namespace {

TEST(SystemInfoTest, OperatingSystemNamesTheKernelAndTheMachine) {
  utsname names{};
  ASSERT_EQ(::uname(&names), 0);
  const std::string text = OperatingSystemText();
  EXPECT_TRUE(
      text.ends_with(std::string(names.sysname) + " " + names.release + " " + names.machine))
      << text;
}

TEST(SystemInfoTest, SystemProgramFoldersAreUsrBinAndSbin) {
  struct Case {
    const char* folder;
    bool system;
  } cases[] = {
      {"/usr/bin", true},
      {"/usr/local/bin", true},
      {"/usr", true},
      {"/bin", true},
      {"/sbin", true},
      {"/usr/games", true},
      {"/usrx/bin", false},
      {"/binaries", false},
      {"/home/player/game", false},
      {"/opt/game/bin", false},
      {"/tmp/usr/bin", false},
      {"", false},
      {"/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSystemProgramFolder(c.folder), c.system) << c.folder;
}

}  // namespace
}  // namespace mendwell
