// An httplib stream over a connected socket whose first bytes were read already (the request
// head, by RequestHeadReader): reads return those first, then wait for the socket no longer than
// the head's deadline; each write waits up to a time limit for the client to take bytes.
#pragma once

#include <httplib.h>

#include <chrono>
#include <string>

namespace mendwell::publish {

class PrereadSocketStream : public httplib::Stream {
 public:
  using Clock = std::chrono::steady_clock;

  PrereadSocketStream(socket_t socket, std::string preread, Clock::time_point readDeadline,
                      std::chrono::milliseconds writeTimeout);

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  // Sends every byte, or fails when the client takes none for the write time limit.
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return socket_; }

 private:
  socket_t socket_;
  std::string preread_;
  std::size_t readOffset_ = 0;
  Clock::time_point readDeadline_;
  std::chrono::milliseconds writeTimeout_;
};

}  // namespace mendwell::publish
