// Runs a window command on a thread of its own, one at a time, so that the window's
// thread keeps painting and answering while the command waits (for the answer to a
// box, for the end sequence). A request while the command still runs is dropped.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace mendwell::gui {

class CommandThread {
 public:
  CommandThread() = default;
  // Waits for a command that still runs.
  ~CommandThread();
  CommandThread(const CommandThread&) = delete;
  CommandThread& operator=(const CommandThread&) = delete;

  // Starts command unless one runs; false when it was dropped. Call from one thread.
  bool Run(std::function<void()> command);
  bool Running() const { return running.load(); }

 private:
  std::atomic<bool> running{false};
  std::thread thread;
};

}  // namespace mendwell::gui
