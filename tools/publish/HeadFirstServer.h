// An httplib server whose connections wait for their request head on one thread (a
// RequestHeadReader, one deadline for the whole head) and reach a worker only once the head is
// complete. The library itself would give each connection a worker at once and time each line of
// the head on its own, so clients that connect and send nothing, or one header line a second,
// hold every worker and starve real requests. Routes and handlers are the library's as usual.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <memory>

#include "publish/RequestHeadReader.h"

namespace mendwell::publish {

struct ConnectionLimits {
  std::chrono::milliseconds head{10000};   // from connecting to the end of the request head
  std::chrono::milliseconds write{30000};  // a client that takes no bytes for this long is dropped
  std::size_t workers = 256;               // requests served at once
  std::size_t maxHeadBytes = 32 * 1024;
};

class HeadFirstServer : public httplib::Server {
 public:
  explicit HeadFirstServer(const ConnectionLimits& limits);
  ~HeadFirstServer() override;

  // After binding: the library listens with a backlog of 5, which a burst of connections
  // overflows (each one beyond then waits a second for its handshake to be retried); standard
  // servers ask for the system's limit.
  void WidenListenBacklog();
  // Once the listening loop has ended (stop(), then its thread joined): closes the connections
  // still waiting for their head and waits for the requests being served. Safe to call twice.
  void Finish();

 private:
  // Called by the library's listening loop for each accepted connection.
  bool process_and_close_socket(socket_t socket) override;
  void Serve(socket_t socket, std::string head);

  const ConnectionLimits limits_;
  std::unique_ptr<httplib::ThreadPool> workers_;
  std::unique_ptr<RequestHeadReader> heads_;
};

}  // namespace mendwell::publish
