// What the publisher asks of the system beside files (those go through fs/): the sockets of
// its connections, the shutdown signals, and whether an output is a terminal. Each platform
// has one file of its own for them (PosixPlatform.cpp here).
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace mendwell::publish {

// What ReceiveNow and SendNow give when the socket has nothing for them yet.
inline constexpr long kSocketWouldWait = -2;

// Reads what has arrived, without waiting: the bytes read, 0 when the peer closed the
// connection, kSocketWouldWait, or -1 on a failure.
long ReceiveNow(socket_t socket, char* data, std::size_t size);
// Sends what the socket takes at once (never a signal for a closed peer): the bytes sent,
// kSocketWouldWait, or -1 on a failure.
long SendNow(socket_t socket, const char* data, std::size_t size);
// True when the socket can be read (or written) within timeoutMs, or the peer is gone.
bool WaitForSocket(socket_t socket, bool forWriting, int timeoutMs);
// Shuts the connection down both ways and closes the socket.
void CloseConnection(socket_t socket);
// A listening socket may be bound again at once after a restart; a port another server
// holds stays refused.
void AllowAddressReuse(socket_t socket);
// Lets the listening socket queue as many connections as the system allows.
void ListenWithFullBacklog(socket_t socket);
// The numeric address and port of the far and the near end of a connection; ip and port
// stay as they were when the system does not say.
void PeerAddress(socket_t socket, std::string& ip, int& port);
void LocalAddress(socket_t socket, std::string& ip, int& port);

// Waits on many sockets at once until one can be read, another thread wakes it, or a time
// limit passes.
class SocketWaiter {
 public:
  SocketWaiter();  // throws std::system_error when the system gives no wake-up
  ~SocketWaiter();
  SocketWaiter(const SocketWaiter&) = delete;
  SocketWaiter& operator=(const SocketWaiter&) = delete;

  // Ends the current or the next Wait; any thread may call it.
  void Wake();
  // readable[i] tells whether sockets[i] can be read; timeoutMs -1 waits without a limit.
  // False when the wait itself failed (then nothing is readable).
  bool Wait(const std::vector<socket_t>& sockets, int timeoutMs, std::vector<bool>& readable);

 private:
  std::intptr_t wake_ = -1;  // the platform's own wake-up handle
};

// SIGINT and SIGTERM (on Windows the console's Ctrl-C, Ctrl-Break and close) as events to wait
// for: blocked in every thread started afterwards and taken synchronously, so no work happens
// inside a handler.
class ShutdownSignals {
 public:
  // Blocks the signals in the calling thread; create it before any other thread starts.
  ShutdownSignals();
  // True when one arrived within the timeout.
  bool Wait(std::chrono::milliseconds timeout);
};

// True when stream writes to a terminal.
bool IsTerminal(std::FILE* stream);

}  // namespace mendwell::publish
