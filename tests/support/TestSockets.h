// The few socket calls the test servers make, the same on POSIX and on Windows (Winsock,
// started once).
#pragma once

#ifdef _WIN32
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstdint>

namespace mendwell::test {

#ifdef _WIN32
using Socket = SOCKET;
inline constexpr Socket kNoSocket = INVALID_SOCKET;
using AddressLength = int;
inline void CloseSocket(Socket socket) { ::closesocket(socket); }
inline int PollSockets(WSAPOLLFD* sockets, unsigned count, int timeoutMs) {
  return ::WSAPoll(sockets, count, timeoutMs);
}
using PolledSocket = WSAPOLLFD;
#else
using Socket = int;
inline constexpr Socket kNoSocket = -1;
using AddressLength = socklen_t;
inline void CloseSocket(Socket socket) { ::close(socket); }
inline int PollSockets(pollfd* sockets, unsigned count, int timeoutMs) {
  return ::poll(sockets, count, timeoutMs);
}
using PolledSocket = pollfd;
#endif

// Starts the system's sockets where they must be started (Winsock); safe to call often.
void StartSockets();

}  // namespace mendwell::test
