// mendwell-cli as a child process: its output goes to files that the test can read
// while it runs; signals; a bounded wait for its end.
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
};

class CliProcess {
 public:
  using Env = std::vector<std::pair<std::string, std::string>>;
  // Starts the built mendwell-cli with args; env is added to the test's environment.
  explicit CliProcess(const std::vector<std::string>& args, const Env& env = {});
  ~CliProcess();
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  std::string Stdout() const;
  std::string Stderr() const;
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

// The environment that keeps the engine on loopback ports of its own.
CliProcess::Env LoopbackEngineEnv();

}  // namespace mendwell::test
