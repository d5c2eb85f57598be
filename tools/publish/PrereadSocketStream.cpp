/*
 * Gives the HTTP library a blocking-style stream on top of poll and non-blocking socket calls.
 * Reads drain the bytes handed over at construction and then turn to the socket, all under one
 * fixed point in time; writes loop until the whole buffer is sent, with a time limit that starts
 * anew for each wait. The socket is used but not closed here, so its owner must keep it open while
 * the stream lives.
 */
#include "publish/PrereadSocketStream.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace mendwell::publish {

namespace {

// The numeric address and port of a socket address.
void AddressText(const sockaddr_storage& address, socklen_t length, std::string& ip, int& port) {
  // On failure ip and port keep the caller's values. The numeric flags avoid a name lookup, which
  // could block.
  char host[NI_MAXHOST];
  char service[NI_MAXSERV];
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, service,
                    sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return;
  ip = host;
  port = std::atoi(service);
}

}  // namespace

PrereadSocketStream::PrereadSocketStream(int socket, std::string preread,
                                         Clock::time_point readDeadline,
                                         std::chrono::milliseconds writeTimeout)
    : socket_(socket),
      preread_(std::move(preread)),
      readDeadline_(readDeadline),
      writeTimeout_(writeTimeout) {}

// Hang-up and error count as ready, so that the recv or send that follows reports them instead of
// the wait running out. A signal restarts the wait with the full timeout.
bool PrereadSocketStream::WaitFor(short events, int timeoutMs) const {
  pollfd ready{socket_, events, 0};
  int result;
  do {
    result = ::poll(&ready, 1, timeoutMs);
  } while (result < 0 && errno == EINTR);
  return result > 0 && (ready.revents & (events | POLLHUP | POLLERR));
}

bool PrereadSocketStream::is_readable() const {
  if (readOffset_ < preread_.size()) return true;
  // Rounded up, so 0.4 ms left waits 1 ms rather than 0. Once the deadline has passed, the socket
  // is not polled at all.
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(readDeadline_ - Clock::now()).count();
  return left > 0 && WaitFor(POLLIN, static_cast<int>(left));
}

bool PrereadSocketStream::is_writable() const {
  return WaitFor(POLLOUT, static_cast<int>(writeTimeout_.count()));
}

ssize_t PrereadSocketStream::read(char* ptr, size_t size) {
  // May return less than asked: with 300 bytes left and room for 4096 it returns 300, and the next
  // call goes to the socket. Waiting for more here could stall on a client that has sent
  // everything.
  if (readOffset_ < preread_.size()) {
    const std::size_t count = std::min(size, preread_.size() - readOffset_);
    std::memcpy(ptr, preread_.data() + readOffset_, count);
    readOffset_ += count;
    return static_cast<ssize_t>(count);
  }
  if (!is_readable()) return -1;
  // Does not block even if the readiness reported by poll is gone by now. A result of 0 means that
  // the client closed its side.
  return ::recv(socket_, ptr, size, MSG_DONTWAIT);
}

ssize_t PrereadSocketStream::write(const char* ptr, size_t size) {
  std::size_t sent = 0;
  while (sent < size) {
    // The limit applies to each wait, not to the whole buffer, so a slow client that keeps taking
    // bytes is not cut off.
    if (!is_writable()) return -1;
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE could end
    // the process.
    const ssize_t count = ::send(socket_, ptr + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    if (count <= 0) return -1;
    sent += static_cast<std::size_t>(count);
  }
  return static_cast<ssize_t>(size);
}

void PrereadSocketStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getpeername(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    AddressText(address, length, ip, port);
}

void PrereadSocketStream::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    AddressText(address, length, ip, port);
}

}  // namespace mendwell::publish
