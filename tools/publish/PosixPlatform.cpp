// The POSIX side of Platform.h: poll, send and recv, an eventfd, sigtimedwait, isatty.
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "publish/Platform.h"

namespace mendwell::publish {

namespace {

// An interrupted call (EINTR) counts as "nothing yet", so the caller goes back to waiting instead
// of treating the connection as failed.
bool WouldWait(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

// The numeric address and port of a socket address.
void AddressText(const sockaddr_storage& address, socklen_t length, std::string& ip, int& port) {
  char host[NI_MAXHOST];
  char service[NI_MAXSERV];
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, service,
                    sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return;
  ip = host;
  port = std::atoi(service);
}

// The constructor blocks this set and Wait takes from the same one; a signal waited for but left
// unblocked could end the process before it is taken.
sigset_t ShutdownSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

long ReceiveNow(socket_t socket, char* data, std::size_t size) {
  const ssize_t got = ::recv(socket, data, size, MSG_DONTWAIT);
  if (got < 0 && WouldWait(errno)) return kSocketWouldWait;
  return static_cast<long>(got);
}

long SendNow(socket_t socket, const char* data, std::size_t size) {
  // Without MSG_NOSIGNAL a send to a closed peer would raise SIGPIPE, which ends the process by
  // default; here it comes back as -1.
  const ssize_t sent = ::send(socket, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
  if (sent < 0 && WouldWait(errno)) return kSocketWouldWait;
  return static_cast<long>(sent);
}

bool WaitForSocket(socket_t socket, bool forWriting, int timeoutMs) {
  const short events = forWriting ? POLLOUT : POLLIN;
  pollfd ready{socket, events, 0};
  int result;
  do {
    result = ::poll(&ready, 1, timeoutMs);
  } while (result < 0 && errno == EINTR);
  // poll reports POLLHUP and POLLERR unasked. Counting them as ready lets the caller's next read
  // or write find out that the peer is gone.
  return result > 0 && (ready.revents & (events | POLLHUP | POLLERR));
}

void CloseConnection(socket_t socket) {
  ::shutdown(socket, SHUT_RDWR);
  ::close(socket);
}

void AllowAddressReuse(socket_t socket) {
  int yes = 1;
  ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

void ListenWithFullBacklog(socket_t socket) { ::listen(socket, SOMAXCONN); }

void PeerAddress(socket_t socket, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    AddressText(address, length, ip, port);
}

void LocalAddress(socket_t socket, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    AddressText(address, length, ip, port);
}

SocketWaiter::SocketWaiter() {
  // Non-blocking, so that neither Wake nor the draining read in Wait can hang on the counter.
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

SocketWaiter::~SocketWaiter() { ::close(static_cast<int>(wake_)); }

// Adds one to the eventfd's counter, which stays readable until a Wait drains it. A wake sent
// before the wait starts is therefore not lost, and three sent before a drain end just one wait.
void SocketWaiter::Wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(static_cast<int>(wake_), &one, sizeof one);
}

bool SocketWaiter::Wait(const std::vector<socket_t>& sockets, int timeoutMs,
                        std::vector<bool>& readable) {
  readable.assign(sockets.size(), false);
  // The wake-up first, then the sockets; the entries' room is kept between waits.
  thread_local std::vector<pollfd> polled;
  polled.assign(1, pollfd{static_cast<int>(wake_), POLLIN, 0});
  for (const socket_t socket : sockets) polled.push_back({socket, POLLIN, 0});
  if (::poll(polled.data(), polled.size(), timeoutMs) < 0) {
    // A caller that loops on false would spin on a lasting error, so the sleep slows it down; an
    // interruption returns at once.
    if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return false;
  }
  // poll reports the counter for as long as it is not zero, so without this read every later Wait
  // would return at once.
  if (polled[0].revents) {
    std::uint64_t count;
    [[maybe_unused]] const ssize_t drained = ::read(static_cast<int>(wake_), &count, sizeof count);
  }
  // Entry 0 is the wake-up, hence the shift by one. Hang-ups and errors count as readable too, so
  // that the caller's read discovers them.
  for (std::size_t i = 0; i < sockets.size(); ++i) readable[i] = polled[i + 1].revents != 0;
  return true;
}

ShutdownSignals::ShutdownSignals() {
  const sigset_t set = ShutdownSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool ShutdownSignals::Wait(std::chrono::milliseconds timeout) {
  const sigset_t set = ShutdownSet();
  const auto ms = timeout.count();
  // 2500 ms becomes 2 s and 500000000 ns; the nanosecond part has to stay below one second.
  timespec wait{static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000)};
  return sigtimedwait(&set, nullptr, &wait) > 0;
}

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

}  // namespace mendwell::publish
