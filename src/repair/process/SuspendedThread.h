// A thread that is created suspended: its entry runs only after Resume. Stands in for
// the platform's "create suspended, resume later" start gate.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace mendwell {

class SuspendedThread {
 public:
  explicit SuspendedThread(std::function<void()> entry);
  // A thread that was never resumed leaves without running its entry; then joins.
  ~SuspendedThread();
  SuspendedThread(const SuspendedThread&) = delete;
  SuspendedThread& operator=(const SuspendedThread&) = delete;

  void Resume();
  bool Resumed() const;
  std::thread::id Id() const { return thread.get_id(); }

 private:
  mutable std::mutex mutex;
  std::condition_variable gate;
  bool resumed = false;
  bool abandoned = false;
  std::thread thread;
};

// A thread's message queue: post from any thread, take without waiting.
class ThreadMessageQueue {
 public:
  void Post(int message);
  // The oldest message, removed; nothing when the queue is empty.
  std::optional<int> Take();

 private:
  std::mutex mutex;
  std::deque<int> messages;
};

}  // namespace mendwell
