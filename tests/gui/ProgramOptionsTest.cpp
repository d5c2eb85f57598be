// The mendwell executable's command line, run as a child process.
#include <gtest/gtest.h>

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
    const char* arguments;
    bool succeeds;
    const char* shows;
  };
  TempDir temp;
  // Must outlive the table below, which keeps only the pointer from c_str().
  const std::string missing = "--install-dir '" + temp.Join("no-such-folder") + "'";
  const Case cases[] = {
      {"--version", true, "mendwell 1.0.0"},
      {"--help", true, "--install-dir"},
      {missing.c_str(), false, "no-such-folder"},
      {"--no-such-option", false, "--no-such-option"},
      {"--install-dir", false, "install-dir"},
      {"--help", true, "--screenshot-progress"},
      {"--screenshot x.png --screenshot-progress 100", false, "screenshot-progress"},
      {"--screenshot x.png --screenshot-progress 0", false, "screenshot-progress"},
      {"--screenshot x.png --screenshot-tab 4", false, "screenshot-tab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ProgramRun run = RunProgram(c.arguments);
    if (c.succeeds) {
      EXPECT_EQ(run.exitCode, 0);
    } else {
      // A run that could not start or was killed by a signal reports -1 and passes here too, so
      // the text check below is what ties the failure to the option.
      EXPECT_NE(run.exitCode, 0);
    }
    // Standard error is joined to the output, so it does not matter which stream carries the text.
    EXPECT_NE(run.output.find(c.shows), std::string::npos) << run.output;
  }
}

}  // namespace
}  // namespace mendwell::test
