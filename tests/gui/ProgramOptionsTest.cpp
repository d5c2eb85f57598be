// The mendwell executable's command line, run as a child process.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ProgramRun.h"
#include "support/TempDir.h"

namespace mendwell::test {
namespace {

// The arguments reach the shell unquoted so that it splits them into words; a value that may hold
// spaces must bring its own single quotes, as the missing folder's path does.
ProgramRun RunProgram(const std::string& arguments) {
  return RunShellCommand(std::string("QT_QPA_PLATFORM=offscreen '") +
                         MENDWELL_BINARY_DIR "/gui/mendwell' " + arguments);
}

TEST(ProgramOptionsTest, AnswersWithoutOpeningAWindow) {
  struct Case {
    std::string arguments;
    int exitCode;
    const char* shows;
  };
  TempDir temp;
  const std::string missing = "--install-dir '" + temp.Join("no-such-folder") + "'";
  const std::string twice = "--install-dir '" + temp.Str() + "' '" + temp.Str() + "'";
  const Case cases[] = {
      {"--version", 0, "mendwell 1.0.0"},
      {"--help", 0, "--install-dir"},
      {"--help", 0, "Exit status:"},
      {"--help", 0, "Files:\n  DIR/qn_mw_cfg.xml"},
      {"--help", 0, "DIR/zq5backup/"},
      {"--help", 0, "DIR/zq5repair.log"},
      {missing, 2, "no-such-folder"},
      {"--no-such-option", 2, "--no-such-option"},
      {"--install-dir", 2, "install-dir"},
      {twice, 2, "name the installation once"},
      // The options for the documentation's pictures work, but only for those who know them
      // (the library names a hidden option in no message).
      {"--screenshot x.png --screenshot-progress 100", 2, "Value 100 not in range 1 to 99"},
      {"--screenshot x.png --screenshot-progress 0", 2, "Value 0 not in range 1 to 99"},
      {"--screenshot x.png --screenshot-tab 4", 2, "Value 4 not in range 0 to 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ProgramRun run = RunProgram(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    EXPECT_NE(run.output.find(c.shows), std::string::npos) << run.output;
  }
  // What only tests and the documentation's pictures use stays out of a player's help.
  const ProgramRun help = RunProgram("--help");
  for (const char* hidden : {"--screenshot", "MENDWELL_TEST", "Test hook"})
    EXPECT_EQ(help.output.find(hidden), std::string::npos) << hidden << "\n" << help.output;
}

// Without a display the window says so and ends like every failure, not with Qt's abort;
// nothing is written into the installation.
TEST(ProgramOptionsTest, NoDisplayEndsWithAMessageAnd255) {
  TempDir install;
  const std::string program = MENDWELL_BINARY_DIR "/gui/mendwell' --install-dir '" + install.Str();
  struct Case {
    const char* environment;
    const char* shows;
  } cases[] = {
      {"env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM", "no display to open the window on"},
      {"env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:9731", "cannot open the window"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment);
    const ProgramRun run = RunShellCommand(std::string(c.environment) + " '" + program + "'");
    EXPECT_EQ(run.exitCode, 255) << run.output;
    EXPECT_NE(run.output.find(c.shows), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("mendwell-cli"), std::string::npos) << run.output;
    EXPECT_TRUE(std::filesystem::is_empty(install.Path()));
  }
}

}  // namespace
}  // namespace mendwell::test
