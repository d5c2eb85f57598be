// What mendwell-cli --help tells a user (and so its man page, made from it): the exit status,
// the files of an installation with the configuration's keys; nothing of the test hooks.
#include <gtest/gtest.h>

#include <string>

#include "support/CliProcess.h"

namespace mendwell::test {
namespace {

TEST(ProgramHelpE2e, HelpNamesTheExitStatusAndTheFilesButNoTestHook) {
  const CliResult help = RunCli({"--help"}, {}, std::chrono::seconds(30));
  ASSERT_EQ(help.exitCode, 0) << help.err;
  for (const char* part :
       {"Exit status:\n  0 ", "\n  255 ", "\n  2 ", "Files:\n  DIR/qn_mw_cfg.xml", "torrentURL",
        "torrentSavename", "infoRefreshInt", "downloadRateLimit", "uploadRateLimit", "repairLog",
        "DIR/zq5backup/", "zq5undo.journal", "DIR/zq5repair.log", "1 MiB"})
    EXPECT_NE(help.out.find(part), std::string::npos) << part << "\n" << help.out;
  for (const char* hidden : {"MENDWELL_TEST", "Test hook"})
    EXPECT_EQ(help.out.find(hidden), std::string::npos) << hidden << "\n" << help.out;
}

}  // namespace
}  // namespace mendwell::test
