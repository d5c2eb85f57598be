// The Windows side of Platform.h: Winsock's recv and send on a socket made non-blocking for
// the one call, WSAPoll, a loopback datagram socket as the waiter's wake-up, and the console's
// control events as the shutdown.
// clang-format off
#include <winsock2.h>  // before windows.h, which would bring the old winsock.h
#include <ws2tcpip.h>
#include <windows.h>
// clang-format on
#include <io.h>

#include <cstdint>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "publish/Platform.h"

namespace mendwell::publish {

namespace {

// Runs call on the socket made non-blocking, and makes it blocking again (httplib's own
// reads and writes expect that).
template <typename Call>
long WithoutWaiting(socket_t socket, Call call) {
  u_long on = 1;
  ::ioctlsocket(socket, FIONBIO, &on);
  const int result = call();
  const int error = result < 0 ? ::WSAGetLastError() : 0;
  u_long off = 0;
  ::ioctlsocket(socket, FIONBIO, &off);
  if (result < 0) return error == WSAEWOULDBLOCK || error == WSAEINTR ? kSocketWouldWait : -1;
  return result;
}

void AddressText(const sockaddr_storage& address, int length, std::string& ip, int& port) {
  char host[NI_MAXHOST];
  char service[NI_MAXSERV];
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, service,
                    sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return;
  ip = host;
  port = std::atoi(service);
}

HANDLE shutdownEvent = nullptr;  // manual-reset: once set, every wait sees it

BOOL WINAPI OnControl(DWORD event) {
  if (shutdownEvent) ::SetEvent(shutdownEvent);
  // Windows ends the process when the handler of a closed console returns: a few seconds for
  // the server to stop on its own.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
    ::Sleep(4000);
  return TRUE;
}

}  // namespace

long ReceiveNow(socket_t socket, char* data, std::size_t size) {
  return WithoutWaiting(socket, [&] {
    return ::recv(socket, data, static_cast<int>(std::min<std::size_t>(size, 1u << 30)), 0);
  });
}

long SendNow(socket_t socket, const char* data, std::size_t size) {
  return WithoutWaiting(socket, [&] {
    return ::send(socket, data, static_cast<int>(std::min<std::size_t>(size, 1u << 30)), 0);
  });
}

bool WaitForSocket(socket_t socket, bool forWriting, int timeoutMs) {
  const short events = forWriting ? POLLWRNORM : POLLRDNORM;
  WSAPOLLFD ready{socket, events, 0};
  const int result = ::WSAPoll(&ready, 1, timeoutMs);
  return result > 0 && (ready.revents & (events | POLLHUP | POLLERR));
}

void CloseConnection(socket_t socket) {
  ::shutdown(socket, SD_BOTH);
  ::closesocket(socket);
}

void AllowAddressReuse(socket_t socket) {
  // Windows binds again after a restart without asking; SO_REUSEADDR there would let a second
  // server take a port another holds. Exclusive use keeps it refused.
  BOOL yes = TRUE;
  ::setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
               sizeof yes);
}

void ListenWithFullBacklog(socket_t socket) { ::listen(socket, SOMAXCONN); }

void PeerAddress(socket_t socket, std::string& ip, int& port) {
  sockaddr_storage address{};
  int length = sizeof address;
  if (::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    AddressText(address, length, ip, port);
}

void LocalAddress(socket_t socket, std::string& ip, int& port) {
  sockaddr_storage address{};
  int length = sizeof address;
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    AddressText(address, length, ip, port);
}

SocketWaiter::SocketWaiter() {
  // A datagram socket on loopback that Wake sends a byte to: WSAPoll waits on sockets only.
  WSADATA data;
  ::WSAStartup(MAKEWORD(2, 2), &data);
  const SOCKET wake = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  if (wake == INVALID_SOCKET ||
      ::bind(wake, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(wake, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::connect(wake, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    const int error = ::WSAGetLastError();
    if (wake != INVALID_SOCKET) ::closesocket(wake);
    throw std::system_error(error, std::system_category(), "wake-up socket");
  }
  u_long on = 1;
  ::ioctlsocket(wake, FIONBIO, &on);
  wake_ = static_cast<std::intptr_t>(wake);
}

SocketWaiter::~SocketWaiter() { ::closesocket(static_cast<SOCKET>(wake_)); }

void SocketWaiter::Wake() {
  const char byte = 1;
  ::send(static_cast<SOCKET>(wake_), &byte, 1, 0);
}

bool SocketWaiter::Wait(const std::vector<socket_t>& sockets, int timeoutMs,
                        std::vector<bool>& readable) {
  readable.assign(sockets.size(), false);
  thread_local std::vector<WSAPOLLFD> polled;
  polled.assign(1, WSAPOLLFD{static_cast<SOCKET>(wake_), POLLRDNORM, 0});
  for (const socket_t socket : sockets) polled.push_back({socket, POLLRDNORM, 0});
  if (::WSAPoll(polled.data(), static_cast<ULONG>(polled.size()), timeoutMs) < 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return false;
  }
  if (polled[0].revents) {
    char drained[64];
    while (::recv(static_cast<SOCKET>(wake_), drained, sizeof drained, 0) > 0) {
    }
  }
  for (std::size_t i = 0; i < sockets.size(); ++i) readable[i] = polled[i + 1].revents != 0;
  return true;
}

ShutdownSignals::ShutdownSignals() {
  if (!shutdownEvent) shutdownEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::SetConsoleCtrlHandler(OnControl, TRUE);
}

bool ShutdownSignals::Wait(std::chrono::milliseconds timeout) {
  return shutdownEvent &&
         ::WaitForSingleObject(shutdownEvent, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
}

bool IsTerminal(std::FILE* stream) {
  DWORD mode = 0;
  return ::GetConsoleMode(reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream))), &mode) !=
         0;
}

}  // namespace mendwell::publish
