/*
 * Runs the opentracker program as a child process that allows just the given info hashes. The
 * constructor writes the whitelist to a temporary folder, starts the child there and polls until
 * the port accepts connections. pid stays -1 until a child is known to be up, which is what ends
 * the retry loop; the destructor terminates and reaps that child.
 */
#include "support/Opentracker.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "support/FreePort.h"
#include "support/Wait.h"

extern char** environ;

namespace mendwell::test {

// Opens a connection and closes it without sending anything. On loopback a port with no listener
// refuses at once, so this suits polling.
bool AcceptsConnections(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

Opentracker::Opentracker(const std::vector<std::string>& infoHashesHex, int fixedPort) {
  // "nobody" must be able to enter the folder and read the whitelist.
  chmod(folder.Str().c_str(), 0755);
  std::string whitelist;
  for (const auto& hash : infoHashesHex) whitelist += hash + "\n";
  WriteFile(folder.Path() / "whitelist.txt", whitelist);
  chmod(folder.Join("whitelist.txt").c_str(), 0644);

  // A port from FreePort may be taken by another process before the tracker binds it, so each of
  // up to five attempts picks a new one. A fixed port gets a single attempt.
  for (int attempt = 0; attempt < (fixedPort ? 1 : 5) && pid < 0; ++attempt) {
    port = fixedPort ? fixedPort : FreePort();
    const std::string portText = std::to_string(port);
    // One port number serves TCP (-p) and UDP (-P), which FreePort has tested for both. The
    // whitelist name is relative to the folder the child is started in.
    std::vector<std::string> args = {
        "/usr/bin/opentracker", "-i", "127.0.0.1", "-p", portText,       "-P", portText, "-d",
        folder.Str(),           "-u", "nobody",    "-w", "whitelist.txt"};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.Str().c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start opentracker");
    bool exited = false;
    const bool up = WaitUntil(
        [&] {
          int status = 0;
          exited = waitpid(child, &status, WNOHANG) == child;  // port taken, most likely
          return exited || AcceptsConnections(port);
        },
        std::chrono::seconds(20), std::chrono::milliseconds(10));
    // Three outcomes: a child that is up is kept; one that exited was already reaped by the poll;
    // one that hangs is killed and reaped here, so that no attempt leaves a process behind.
    if (up && !exited) {
      pid = child;
    } else if (!exited) {
      int status = 0;
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
  }
  if (pid < 0) throw std::runtime_error("opentracker did not start");
}

Opentracker::~Opentracker() {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  // SIGTERM gets five seconds to work before SIGKILL; the child is reaped either way.
  const bool ended = WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; },
                               std::chrono::seconds(5), std::chrono::milliseconds(10));
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
}

std::string Opentracker::AnnounceUrl() const {
  return "http://127.0.0.1:" + std::to_string(port) + "/announce";
}

}  // namespace mendwell::test
