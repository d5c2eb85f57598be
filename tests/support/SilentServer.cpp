/*
 * Listens on a loopback port chosen by the kernel and lets one thread accept connections, count
 * them and hold them open without reading or writing. The destructor sets stopping, joins that
 * thread, which closes the held connections on its way out, and closes the listener last.
 */
#include "support/SilentServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace mendwell::test {

SilentServer::SilentServer() {
  listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 in the zeroed address asks for a free port; getsockname then reads back which one it
  // was.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 16) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listener >= 0) close(listener);
    throw std::runtime_error("silent server cannot listen");
  }
  port = ntohs(address.sin_port);
  thread = std::thread([this] {
    while (!stopping.load()) {
      pollfd ready{listener, POLLIN, 0};
      // The 50 ms timeout lets the loop notice stopping when no client comes.
      if (poll(&ready, 1, 50) <= 0) continue;
      const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      open.push_back(connection);  // read nothing, write nothing
      connections.fetch_add(1);
    }
    for (int connection : open) close(connection);
  });
}

SilentServer::~SilentServer() {
  stopping.store(true);
  thread.join();
  close(listener);
}

std::string SilentServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port) + path;
}

}  // namespace mendwell::test
