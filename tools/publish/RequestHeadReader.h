// Takes the request head (request line and header lines) of each new connection on one thread of
// its own. The whole head must arrive within one deadline from the moment the connection is
// handed over, however it trickles in; a connection that misses it gets a 408 and is closed, one
// whose head grows past a size limit a 431. A connection that waits costs a socket and its bytes
// so far, no worker: idle and slow clients cannot hold up complete requests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "publish/Platform.h"

namespace mendwell::publish {

class RequestHeadReader {
 public:
  // Called on the reader's thread for a connection whose head is complete, with every byte read
  // from it so far (the head first). It takes over the socket.
  using OnHead = std::function<void(socket_t socket, std::string bytes)>;

  RequestHeadReader(std::chrono::milliseconds timeLimit, std::size_t maxHeadBytes, OnHead onHead);
  ~RequestHeadReader();
  RequestHeadReader(const RequestHeadReader&) = delete;
  RequestHeadReader& operator=(const RequestHeadReader&) = delete;

  // Takes over a connected socket. After Stop() it is closed at once.
  void Add(socket_t socket);
  // Closes every connection still waiting and ends the thread. Safe to call twice.
  void Stop();

 private:
  struct Waiting {
    socket_t socket;
    std::chrono::steady_clock::time_point deadline;
    std::string bytes;
  };
  void Run();
  // Reads what has arrived. False when the connection is done with here (handed on or closed).
  bool ReadMore(Waiting& connection);
  void Wake();

  const std::chrono::milliseconds timeLimit_;
  const std::size_t maxHeadBytes_;
  const OnHead onHead_;
  SocketWaiter waiter_;
  std::mutex lock_;
  std::vector<Waiting> added_;  // under lock_; the reader's thread takes them over
  bool stopping_ = false;       // under lock_
  std::thread thread_;
};

}  // namespace mendwell::publish
