// Helpers of the publisher's tests: sample clients, a plain libtorrent client,
// raw HTTP requests and the tool run as a child process.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace mendwell::test {

// Deterministic pseudo-random bytes.
std::string SampleBytes(std::size_t size, unsigned seed);

// Writes a client of several files in nested folders (one empty file, one that spans many pieces)
// and returns its files: relative path to content.
std::map<std::string, std::string> WriteSampleClient(const std::filesystem::path& folder);

// A plain libtorrent session made by the test (no DHT, local peer discovery, UPnP or NAT-PMP)
// downloads the torrent into savePath. True when it holds the whole torrent within the timeout.
bool DownloadWithPlainClient(const std::filesystem::path& metainfo,
                             const std::filesystem::path& savePath, std::chrono::seconds timeout,
                             std::string* log = nullptr);

struct PlainDownloadWindow {
  bool started = false;       // the first payload bytes arrived within the timeout
  bool finished = false;      // the client held the whole torrent at the end of the window
  std::int64_t received = 0;  // payload bytes received by the end of the window
};
// A plain client (as above) downloads the torrent for `window` from its first payload bytes on;
// it waits up to `timeout` for those.
PlainDownloadWindow ReceiveDuring(const std::filesystem::path& metainfo,
                                  const std::filesystem::path& savePath,
                                  std::chrono::seconds window, std::chrono::seconds timeout);

// What a plain client stored for each file of the torrent: client path to content.
std::map<std::string, std::string> ReadDownloadedFiles(const std::filesystem::path& metainfo,
                                                       const std::filesystem::path& savePath);

struct RawResponse {
  int status = 0;
  std::string headers;
  std::string body;
};
// A TCP connection to 127.0.0.1:port (a file descriptor), or -1.
int ConnectLoopback(int port);
// Sends the pieces in turn on one connection (with a pause between them) and reads the answer
// until the server closes the connection (10 s at most per read).
RawResponse RawExchange(int port, const std::vector<std::string>& pieces,
                        std::chrono::milliseconds pause = std::chrono::milliseconds(0));
// Sends one request with the target exactly as given (no normalising or escaping by a client
// library) and reads the answer until the server closes the connection (10 s at most per read).
RawResponse RawRequest(int port, const std::string& method, const std::string& target,
                       const std::string& extraHeaders = "");
inline RawResponse RawGet(int port, const std::string& target,
                          const std::string& extraHeaders = "") {
  return RawRequest(port, "GET", target, extraHeaders);
}

// The peers ("address:port") that the tracker on 127.0.0.1:trackerPort gives a peer asking for
// the info-hash now (compact answer); empty when it does not answer.
std::vector<std::string> PeersFromTracker(int trackerPort, const std::string& infoHashHex);

// A connection opened to a server that sends nothing, or part of a request, and then waits (or
// goes on sending slowly).
class StalledConnection {
 public:
  StalledConnection(int port, const std::string& sent);
  ~StalledConnection();
  StalledConnection(const StalledConnection&) = delete;
  StalledConnection& operator=(const StalledConnection&) = delete;
  bool Connected() const { return fd_ >= 0; }
  // Sends more bytes; false when the connection does not take them.
  bool Send(const std::string& bytes) const;
  // True once the server has closed the connection (or answered and closed it).
  bool ClosedByServer() const;

 private:
  int fd_;
};

// mendwell-publish as a child process, its output in files.
class PublishProcess {
 public:
  PublishProcess(const std::vector<std::string>& args, const TempDir& scratch);
  ~PublishProcess();
  PublishProcess(const PublishProcess&) = delete;
  PublishProcess& operator=(const PublishProcess&) = delete;

  pid_t Pid() const { return pid_; }
  void Signal(int signal) const;
  // The exit code, or -1 when it did not end within the timeout (it is then killed).
  int Wait(std::chrono::seconds timeout);
  std::string Stdout() const;
  std::string Stderr() const;

 private:
  pid_t pid_ = -1;
  std::filesystem::path out_;
  std::filesystem::path err_;
};

// The key=value lines of a ready file (`serve --ready-file`) once it exists (bounded wait):
// empty when it did not come.
std::map<std::string, std::string> WaitForReadyFile(const std::filesystem::path& file);

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};
RunResult RunPublish(const std::vector<std::string>& args,
                     std::chrono::seconds timeout = std::chrono::seconds(60));

}  // namespace mendwell::test
