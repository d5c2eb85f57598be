/*
 * Runs a program of the build as a child process and collects its exit, output and peak memory.
 * The constructor spawns it with stdout and stderr going to files in a temporary folder, which can
 * be read at any time. Wait polls for the end, kills on time-out and reaps; the destructor does
 * the same for a child nobody waited for. Both rest on pid, which is positive only while there is
 * a child to reap.
 */
#include "support/CliProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <map>
#include <stdexcept>

#include "support/FreePort.h"
#include "support/Wait.h"

extern char** environ;

namespace mendwell::test {

CliProcess::CliProcess(const std::vector<std::string>& args, const Env& env,
                       const std::string& program) {
  // The strings are complete before any pointer is taken: argv points into them, and a later
  // push_back could move them.
  std::vector<std::string> argvText = {program};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : argvText) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // Keyed by name, so an entry of env replaces the inherited one instead of standing beside it as
  // a duplicate.
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const auto equals = text.find('=');
    // Split at the first '=': "A=b=c" gives the name A and the value "b=c".
    if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : env) variables[name] = value;
  std::vector<std::string> envText;
  for (const auto& [name, value] : variables) envText.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& entry : envText) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A child that reads its input meets the end of file at once and cannot wait on the test's
  // terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, io.Join("out").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, io.Join("err").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself; the actions are already released when this
  // throws.
  if (spawned != 0) throw std::runtime_error("cannot start " + program);
}

CliProcess::~CliProcess() {
  // After Wait pid is -1, and kill(-1) would signal every process this user may signal.
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  int status = 0;
  // Reaps the child, so no zombie stays and it has stopped writing before the member io is
  // destroyed.
  waitpid(pid, &status, 0);
}

std::string CliProcess::Stdout() const { return ReadFile(io.Path() / "out"); }
std::string CliProcess::Stderr() const { return ReadFile(io.Path() / "err"); }

void CliProcess::Signal(int signal) {
  if (pid > 0) kill(pid, signal);
}

CliResult CliProcess::Wait(std::chrono::seconds timeout) {
  CliResult result;
  // wait4 instead of waitpid, as it also hands over the resource usage of this one child.
  int status = 0;
  rusage usage{};
  const bool ended = WaitUntil([&] { return wait4(pid, &status, WNOHANG, &usage) == pid; }, timeout,
                               std::chrono::milliseconds(20));
  if (!ended) {
    // A child that ended just after the last poll is still unreaped, so pid is still its own; the
    // result counts as timed out all the same.
    kill(pid, SIGKILL);
    wait4(pid, &status, 0, &usage);
  }
  result.peakRssKiB = usage.ru_maxrss;
  pid = -1;
  // A child ended by a signal also leaves exited false and exitCode at -1.
  result.exited = ended && WIFEXITED(status);
  if (result.exited) result.exitCode = WEXITSTATUS(status);
  result.out = Stdout();
  result.err = Stderr();
  return result;
}

CliResult RunCli(const std::vector<std::string>& args, const CliProcess::Env& env,
                 std::chrono::seconds timeout) {
  CliProcess process(args, env);
  return process.Wait(timeout);
}

CliProcess::Env LoopbackEngineEnv(const std::string& address) {
  CliProcess::Env env = {{"MENDWELL_TEST_LISTEN_PORT", std::to_string(FreePortRange(11))}};
  if (!address.empty()) env.emplace_back("MENDWELL_TEST_LISTEN_ADDRESS", address);
  return env;
}

}  // namespace mendwell::test
