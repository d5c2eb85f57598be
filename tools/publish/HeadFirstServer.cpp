#include "publish/HeadFirstServer.h"

#include "publish/Platform.h"
#include "publish/PrereadSocketStream.h"

namespace mendwell::publish {

namespace {

// The library's queue for accepted connections: each is handed to the head reader at once, on
// the listening thread (a moment's work).
class HandOverAtOnce : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> task) override { task(); }
  void shutdown() override {}
};

}  // namespace

HeadFirstServer::HeadFirstServer(const ConnectionLimits& limits) : limits_(limits) {
  workers_ = std::make_unique<httplib::ThreadPool>(limits_.workers);
  heads_ = std::make_unique<RequestHeadReader>(
      limits_.head, limits_.maxHeadBytes, [this](socket_t socket, std::string head) {
        workers_->enqueue(
            [this, socket, head = std::move(head)]() mutable { Serve(socket, std::move(head)); });
      });
  new_task_queue = [] { return new HandOverAtOnce; };
}

HeadFirstServer::~HeadFirstServer() { Finish(); }

void HeadFirstServer::WidenListenBacklog() { ListenWithFullBacklog(svr_sock_); }

void HeadFirstServer::Finish() {
  if (heads_) heads_->Stop();  // nothing is handed to the workers after this
  if (workers_) {
    workers_->shutdown();  // serves what is queued, then joins
    workers_.reset();
  }
}

bool HeadFirstServer::process_and_close_socket(socket_t socket) {
  heads_->Add(socket);
  return true;
}

void HeadFirstServer::Serve(socket_t socket, std::string head) {
  // Anything read beyond the head (a body, should a handler want one) has the same time limit.
  PrereadSocketStream stream(socket, std::move(head),
                             PrereadSocketStream::Clock::now() + limits_.head, limits_.write);
  bool connectionClosed = false;
  // One request per connection: this httplib version drops requests pipelined on one
  // connection, which web seed clients do.
  process_request(stream, /*close_connection=*/true, connectionClosed, nullptr);
  CloseConnection(socket);
}

}  // namespace mendwell::publish
