// Ties control models to the window. A model's listener runs on whichever thread wrote it
// and only posts a message to the window (never waits for it); one message stands for every
// change until the window's thread takes them, so a burst of writes is rendered once.
#pragma once

#include "Win32Api.h"

#include <atomic>
#include <functional>
#include <utility>
#include <vector>

#include "ui/Controls.h"

namespace mendwell::win32 {

class RenderQueue {
 public:
  // target receives message when something is to render.
  RenderQueue(HWND target, UINT message) : target(target), message(message) {}
  // Detaches every listener (SetListener waits for one that runs).
  ~RenderQueue();
  RenderQueue(const RenderQueue&) = delete;
  RenderQueue& operator=(const RenderQueue&) = delete;

  // Renders the control now and at the message after each later change. The control must
  // outlive the queue. On the window's thread.
  void Bind(ui::Control& control, std::function<void()> render);
  // At the message, on the window's thread: renders every control that changed.
  void RenderChanged();
  // Messages posted so far (each burst of changes posts at most one).
  uint64_t Posted() const { return posts.load(); }

 private:
  const HWND target;
  const UINT message;
  std::atomic<bool> posted{false};
  std::atomic<uint64_t> posts{0};
  std::vector<std::pair<ui::Control*, std::function<void()>>> bindings;
};

}  // namespace mendwell::win32
