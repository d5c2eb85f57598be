/*
 * The new thread starts at once but waits at a gate, two flags under a mutex, until Resume or the
 * destructor opens it. The message queue is separate: a deque under its own lock.
 */
#include "repair/process/SuspendedThread.h"

#include <utility>

namespace mendwell {

SuspendedThread::SuspendedThread(std::function<void()> entry) {
  thread = std::thread([this, entry = std::move(entry)] {
    {
      std::unique_lock lock(mutex);
      gate.wait(lock, [this] { return resumed || abandoned; });
      // Resumed outweighs abandoned: once Resume was called the entry runs, and the destructor's
      // join waits for its end.
      if (!resumed) return;
    }
    entry();
  });
}

SuspendedThread::~SuspendedThread() {
  {
    std::lock_guard lock(mutex);
    abandoned = true;
  }
  gate.notify_all();
  if (thread.joinable()) thread.join();
}

void SuspendedThread::Resume() {
  {
    std::lock_guard lock(mutex);
    resumed = true;
  }
  gate.notify_all();
}

bool SuspendedThread::Resumed() const {
  std::lock_guard lock(mutex);
  return resumed;
}

void ThreadMessageQueue::Post(int message) {
  std::lock_guard lock(mutex);
  messages.push_back(message);
}

std::optional<int> ThreadMessageQueue::Take() {
  std::lock_guard lock(mutex);
  if (messages.empty()) return std::nullopt;
  const int message = messages.front();
  messages.pop_front();
  return message;
}

}  // namespace mendwell
