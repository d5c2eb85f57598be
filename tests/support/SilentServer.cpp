/*
 * Listens on loopback and hands the listener to one background thread, which accepts connections
 * and keeps them open without reading or writing. The constructor throws if it cannot listen, so
 * the thread starts only on a working listener. The destructor raises a flag, joins and then
 * closes the listener.
 */
#include "support/SilentServer.h"

#include <stdexcept>

#include "support/TestSockets.h"

namespace mendwell::test {

SilentServer::SilentServer() {
  StartSockets();
  listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  // The port stays 0, so the system picks a free one and getsockname reads it back.
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  AddressLength length = sizeof address;
  if (listener == kNoSocket ||
      bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 16) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listener != kNoSocket) CloseSocket(listener);
    throw std::runtime_error("silent server cannot listen");
  }
  port = ntohs(address.sin_port);
  thread = std::thread([this] {
    while (!stopping.load()) {
      PolledSocket ready{listener, POLLIN, 0};
      // The 50 ms limit lets the loop notice the stop flag when nobody connects.
      if (PollSockets(&ready, 1, 50) <= 0) continue;
      const Socket connection = accept(listener, nullptr, nullptr);
      if (connection == kNoSocket) continue;
      open.push_back(connection);  // read nothing, write nothing
      connections.fetch_add(1);
    }
    for (const Socket connection : open) CloseSocket(connection);
  });
}

SilentServer::~SilentServer() {
  stopping.store(true);
  thread.join();
  CloseSocket(listener);
}

std::string SilentServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port) + path;
}

}  // namespace mendwell::test
