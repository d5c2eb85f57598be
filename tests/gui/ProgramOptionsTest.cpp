// The mendwell executable's command line, run as a child process.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "support/TempDir.h"

namespace mendwell::test {
namespace {

struct ProgramRun {
  int exitCode = -1;
  std::string output;  // standard output and error together
};

ProgramRun RunProgram(const std::string& arguments) {
  const std::string command = std::string("QT_QPA_PLATFORM=offscreen '") +
                              MENDWELL_BINARY_DIR "/gui/mendwell' " + arguments + " 2>&1";
  ProgramRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buffer{};
  size_t got = 0;
  while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    run.output.append(buffer.data(), got);
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(ProgramOptionsTest, AnswersWithoutOpeningAWindow) {
  struct Case {
    const char* arguments;
    bool succeeds;
    const char* shows;
  };
  TempDir temp;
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
      EXPECT_NE(run.exitCode, 0);
    }
    EXPECT_NE(run.output.find(c.shows), std::string::npos) << run.output;
  }
}

}  // namespace
}  // namespace mendwell::test
