// The metainfo download's handling of a server's answer: a loopback server writes the
// input verbatim as the raw HTTP response (status line, headers, body) to every
// connection, and DownloadTorrentFile fetches from it. Every request, redirects to
// other hosts included, goes to that server: it is also set as the HTTP(S) proxy.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "FuzzScratch.h"
#include "config/DownloadTorrentFile.h"

namespace {

class RawServer {
 public:
  RawServer() {
    listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener, 16) != 0)
      abort();
    socklen_t length = sizeof addr;
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length);
    port = ntohs(addr.sin_port);
    std::thread([this] { Serve(); }).detach();
  }

  void SetResponse(std::string bytes) {
    std::lock_guard<std::mutex> lock(mutex);
    response = std::move(bytes);
  }
  int Port() const { return port; }

 private:
  void Serve() {
    for (;;) {
      const int peer = accept(listener, nullptr, nullptr);
      if (peer < 0) continue;
      ReadRequestHead(peer);
      std::string bytes;
      {
        std::lock_guard<std::mutex> lock(mutex);
        bytes = response;
      }
      size_t sent = 0;
      while (sent < bytes.size()) {
        const ssize_t n = send(peer, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      shutdown(peer, SHUT_WR);
      ReadRequestHead(peer);  // drain until the client closes, so no reset cuts the answer
      close(peer);
    }
  }

  // Reads until the end of the request head, the peer's close or 2 s of silence.
  static void ReadRequestHead(int peer) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < (1 << 16)) {
      pollfd p{peer, POLLIN, 0};
      if (poll(&p, 1, 2000) <= 0) return;
      const ssize_t n = recv(peer, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      head.append(buffer, static_cast<size_t>(n));
    }
  }

  int listener = -1;
  int port = 0;
  std::mutex mutex;
  std::string response;
};

RawServer& Server() {
  static RawServer* server = [] {
    auto* made = new RawServer();
    const std::string proxy = "http://127.0.0.1:" + std::to_string(made->Port());
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
      setenv(name, proxy.c_str(), 1);
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    return made;
  }();
  return *server;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = mendwell::fuzz::ScratchFolder();
  RawServer& server = Server();
  server.SetResponse(std::string(reinterpret_cast<const char*>(data), size));
  const std::string local = dir + "/tmpTorrent.torrent";
  mendwell::DownloadLimits limits;
  limits.connectTimeoutMs = 1000;
  limits.connectRetries = 0;
  limits.stallSeconds = 2;
  limits.maxRedirects = 3;
  const bool ok = mendwell::DownloadTorrentFile(
      "http://127.0.0.1:" + std::to_string(server.Port()) + "/client.torrent", local, limits);
  // A download reported as done always leaves the file behind.
  std::FILE* file = std::fopen(local.c_str(), "rb");
  if (ok && !file) {
    std::fprintf(stderr, "download reported success but %s is missing\n", local.c_str());
    abort();
  }
  if (file) std::fclose(file);
  std::remove(local.c_str());
  return 0;
}
