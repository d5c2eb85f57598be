/*
 * Finds loopback ports by binding sockets to them and closing them again. FreePort lets the system
 * propose a port and FreePortRange draws random ones, and both confirm through PortIsFree. Nothing
 * stays reserved, so another process can take a port before the caller binds it.
 */
#include "support/FreePort.h"

#include <random>
#include <stdexcept>

#include "support/TestSockets.h"

namespace mendwell::test {

void StartSockets() {
#ifdef _WIN32
  // The initializer of a static local runs once, even with several threads calling, so WSAStartup
  // is not repeated for each socket.
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
#endif
}

namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Binds a socket of the type to the port; returns the bound port or -1.
int BindOnce(int type, int port) {
  StartSockets();
  const Socket fd = socket(AF_INET, type, 0);
  if (fd == kNoSocket) return -1;
  sockaddr_in address = Loopback(port);
  int bound = -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    AddressLength length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      bound = ntohs(address.sin_port);
  }
  CloseSocket(fd);
  return bound;
}

}  // namespace

bool PortIsFree(int port) {
  return BindOnce(SOCK_STREAM, port) == port && BindOnce(SOCK_DGRAM, port) == port;
}

int FreePort() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int port = BindOnce(SOCK_STREAM, 0);
    // The system chose this port for TCP alone; UDP may still be taken there.
    if (port > 0 && PortIsFree(port)) return port;
  }
  throw std::runtime_error("no free port");
}

int FreePortRange(int count) {
  std::random_device seed;
  std::mt19937 random(seed());
  // With a count of 11 the highest first port is 59989, so the range ends at 59999.
  std::uniform_int_distribution<int> base(20000, 60000 - count);
  for (int attempt = 0; attempt < 500; ++attempt) {
    const int first = base(random);
    bool free = true;
    for (int port = first; free && port < first + count; ++port) free = PortIsFree(port);
    if (free) return first;
  }
  throw std::runtime_error("no free port range");
}

}  // namespace mendwell::test
