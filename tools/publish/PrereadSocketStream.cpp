/*
 * Reads drain the bytes handed over at construction before they touch the socket, and from then on
 * one fixed deadline covers all of them together. Writes have no common deadline: the time limit
 * starts anew with each wait for the socket. The stream does not close the socket; that stays with
 * whoever owns it.
 */
#include "publish/PrereadSocketStream.h"

#include <algorithm>
#include <cstring>

#include "publish/Platform.h"

namespace mendwell::publish {

PrereadSocketStream::PrereadSocketStream(socket_t socket, std::string preread,
                                         Clock::time_point readDeadline,
                                         std::chrono::milliseconds writeTimeout)
    : socket_(socket),
      preread_(std::move(preread)),
      readDeadline_(readDeadline),
      writeTimeout_(writeTimeout) {}

bool PrereadSocketStream::is_readable() const {
  if (readOffset_ < preread_.size()) return true;
  // Rounded up, so that 0.3 ms left still waits 1 ms. Once the deadline has passed the answer is
  // false, even if bytes lie ready in the socket.
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(readDeadline_ - Clock::now()).count();
  return left > 0 && WaitForSocket(socket_, false, static_cast<int>(left));
}

bool PrereadSocketStream::is_writable() const {
  return WaitForSocket(socket_, true, static_cast<int>(writeTimeout_.count()));
}

ssize_t PrereadSocketStream::read(char* ptr, size_t size) {
  // Never tops up from the socket: with 10 bytes left over and a size of 4, the calls give 4, 4
  // and 2.
  if (readOffset_ < preread_.size()) {
    const std::size_t count = std::min(size, preread_.size() - readOffset_);
    std::memcpy(ptr, preread_.data() + readOffset_, count);
    readOffset_ += count;
    return static_cast<ssize_t>(count);
  }
  if (!is_readable()) return -1;
  const long got = ReceiveNow(socket_, ptr, size);
  return got == kSocketWouldWait ? -1 : got;
}

ssize_t PrereadSocketStream::write(const char* ptr, size_t size) {
  std::size_t sent = 0;
  while (sent < size) {
    if (!is_writable()) return -1;
    const long count = SendNow(socket_, ptr + sent, size - sent);
    // The socket was ready but took nothing after all; wait again rather than fail.
    if (count == kSocketWouldWait) continue;
    if (count <= 0) return -1;
    sent += static_cast<std::size_t>(count);
  }
  return static_cast<ssize_t>(size);
}

void PrereadSocketStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  PeerAddress(socket_, ip, port);
}

void PrereadSocketStream::get_local_ip_and_port(std::string& ip, int& port) const {
  LocalAddress(socket_, ip, port);
}

}  // namespace mendwell::publish
