/*
 * Admits one command through an atomic flag and joins the finished thread before starting the
 * next.
 */
#include "CommandThread.h"

#include <utility>

namespace mendwell::gui {

CommandThread::~CommandThread() {
  if (thread.joinable()) thread.join();
}

bool CommandThread::Run(std::function<void()> command) {
  if (running.exchange(true)) return false;
  // Assigning over a joinable std::thread would terminate the program.
  if (thread.joinable()) thread.join();  // the last command has returned
  thread = std::thread([this, command = std::move(command)] {
    command();
    running.store(false);
  });
  return true;
}

}  // namespace mendwell::gui
