// mendwell-cli (or another program of the build, such as mendwell-publish) as a child process:
// its output goes to files that the test can read while it runs; signals; a bounded wait for its
// end.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "support/TempDir.h"

namespace mendwell::test {

struct CliResult {
  bool exited = false;  // false: killed after the time-out
  int exitCode = -1;    // as a POSIX parent sees it (255 for -1)
  std::string out;
  std::string err;
  long peakRssKiB = 0;  // the process's largest resident set, as the kernel counted it
};

inline const std::string kMendwellCli = MENDWELL_BINARY_DIR "/cli/mendwell-cli";
inline const std::string kMendwellPublish = MENDWELL_BINARY_DIR "/tools/publish/mendwell-publish";

class CliProcess {
 public:
  using Env = std::vector<std::pair<std::string, std::string>>;
  // Starts the built program (mendwell-cli unless told) with args; env is added to the test's
  // environment.
  explicit CliProcess(const std::vector<std::string>& args, const Env& env = {},
                      const std::string& program = kMendwellCli);
  ~CliProcess();
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  std::string Stdout() const;
  std::string Stderr() const;
  pid_t Pid() const { return pid; }
  void Signal(int signal);
  // Waits for the end; kills the process when timeout passes first.
  CliResult Wait(std::chrono::seconds timeout);

 private:
  TempDir io;
  pid_t pid = -1;
};

// Runs mendwell-cli to its end.
CliResult RunCli(const std::vector<std::string>& args, const CliProcess::Env& env = {},
                 std::chrono::seconds timeout = std::chrono::seconds(180));

// The environment that keeps the engine on loopback ports of its own, on 127.0.0.1 or on the
// given loopback address (which is then also the source of its connections).
CliProcess::Env LoopbackEngineEnv(const std::string& address = "");

}  // namespace mendwell::test
