/*
 * Collects bytes from many connections on one thread until each has a full head, then gives socket
 * and bytes to the callback. Add queues a connection under the lock and wakes the thread, which
 * moves it to a list of its own that needs no lock. Each round of Run waits for data, a wake-up or
 * the nearest deadline, reads once from each readable socket and drops the connections that are
 * finished. A socket leaves by exactly one way: handed to the callback or closed by Refuse.
 */
#include "publish/RequestHeadReader.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace mendwell::publish {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadChunk = 4096;

// The blank line that ends a head. Lines end in CRLF, as the library reads them.
bool HeadEnds(const std::string& bytes, std::size_t searchFrom) {
  // Starts three bytes back because the blank line may be split between reads: if 100 earlier
  // bytes end in "\r\n\r" and the next is "\n", the search from 97 finds it.
  return bytes.find("\r\n\r\n", searchFrom >= 3 ? searchFrom - 3 : 0) != std::string::npos;
}

// Sends a short answer if the socket takes it at once, then closes the connection.
void Refuse(socket_t socket, const char* answer) {
  if (answer) {
    const std::string text =
        std::string("HTTP/1.1 ") + answer + "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
    SendNow(socket, text.data(), text.size());
  }
  CloseConnection(socket);
}

}  // namespace

RequestHeadReader::RequestHeadReader(std::chrono::milliseconds timeLimit, std::size_t maxHeadBytes,
                                     OnHead onHead)
    : timeLimit_(timeLimit), maxHeadBytes_(maxHeadBytes), onHead_(std::move(onHead)) {
  // Started last, since Run uses the other members at once.
  thread_ = std::thread([this] { Run(); });
}

RequestHeadReader::~RequestHeadReader() { Stop(); }

void RequestHeadReader::Add(socket_t socket) {
  bool taken = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!stopping_) {
      added_.push_back({socket, Clock::now() + timeLimit_, {}});
      taken = true;
    }
  }
  // Once stopping, the thread may already have made its last sweep, so the socket is closed here.
  // Both branches run after the lock is released.
  if (!taken)
    Refuse(socket, nullptr);
  else
    Wake();
}

void RequestHeadReader::Stop() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
  }
  Wake();
  // Must not run on the reader's own thread, for example from the callback: a thread cannot join
  // itself.
  if (thread_.joinable()) thread_.join();
}

void RequestHeadReader::Wake() { waiter_.Wake(); }

bool RequestHeadReader::ReadMore(Waiting& connection) {
  const std::size_t before = connection.bytes.size();
  char buffer[kReadChunk];
  const long got = ReceiveNow(connection.socket, buffer, sizeof buffer);
  if (got == kSocketWouldWait) return true;
  if (got <= 0) {  // the client went away
    Refuse(connection.socket, nullptr);
    return false;
  }
  connection.bytes.append(buffer, static_cast<std::size_t>(got));
  // Tested before the size limit, so the limit applies to heads that are still unfinished after
  // this read.
  if (HeadEnds(connection.bytes, before)) {
    onHead_(connection.socket, std::move(connection.bytes));
    return false;
  }
  if (connection.bytes.size() > maxHeadBytes_) {
    Refuse(connection.socket, "431 Request Header Fields Too Large");
    return false;
  }
  return true;
}

void RequestHeadReader::Run() {
  std::vector<Waiting> waiting;
  std::vector<socket_t> sockets;
  std::vector<bool> readable;
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (stopping_) break;
      std::move(added_.begin(), added_.end(), std::back_inserter(waiting));
      added_.clear();
    }
    sockets.clear();
    auto next = Clock::time_point::max();
    for (const auto& connection : waiting) {
      sockets.push_back(connection.socket);
      next = std::min(next, connection.deadline);
    }
    int timeoutMs = -1;
    if (next != Clock::time_point::max()) {
      // Rounded up so the wait does not end just short of the deadline and spin; held at 0 or more
      // because a negative timeout would wait without a limit.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
      timeoutMs = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
    }
    if (!waiter_.Wait(sockets, timeoutMs, readable)) continue;
    // readable[i] belongs to waiting[i].
    const auto now = Clock::now();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < waiting.size(); ++i) {
      Waiting& connection = waiting[i];
      bool keep = true;
      // Reading comes before the deadline test, so a head completed in this round is still handed
      // on.
      if (readable[i]) keep = ReadMore(connection);
      if (keep && now >= connection.deadline) {
        Refuse(connection.socket, "408 Request Timeout");
        keep = false;
      }
      if (!keep) continue;
      // Closes the gaps in place and keeps the order: if the second of three is done, the third
      // moves to index 1 and the list shrinks to two.
      if (kept != i) waiting[kept] = std::move(connection);
      ++kept;
    }
    waiting.resize(kept);
  }
  for (const auto& connection : waiting) Refuse(connection.socket, nullptr);
  // Connections queued after the last pass are closed here; stopping_ keeps Add from queueing
  // more.
  std::lock_guard<std::mutex> guard(lock_);
  for (const auto& connection : added_) Refuse(connection.socket, nullptr);
  added_.clear();
}

}  // namespace mendwell::publish
