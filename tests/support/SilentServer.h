// A TCP server on a free loopback port that takes every connection and never answers:
// the metainfo server that hangs. Connections stay open until the server goes.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSockets.h"

namespace mendwell::test {

class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  int Port() const { return port; }
  std::string Url(const std::string& path) const;
  // Connections taken so far.
  int Connections() const { return connections.load(); }

 private:
  Socket listener = kNoSocket;
  int port = 0;
  std::atomic<bool> stopping{false};
  std::atomic<int> connections{0};
  std::vector<Socket> open;  // accepting thread only
  std::thread thread;
};

}  // namespace mendwell::test
