#include "RenderQueue.h"

namespace mendwell::win32 {

RenderQueue::~RenderQueue() {
  for (auto& binding : bindings) binding.first->SetListener(nullptr);
}

void RenderQueue::Bind(ui::Control& control, std::function<void()> render) {
  control.SetListener([this] {
    if (posted.exchange(true)) return;  // the window has not taken the last burst yet
    posts.fetch_add(1);
    PostMessageW(target, message, 0, 0);
  });
  // Changes made before the listener existed are rendered here.
  control.TakeChanged();
  render();
  bindings.emplace_back(&control, std::move(render));
}

void RenderQueue::RenderChanged() {
  // Cleared first: a change made while the window renders posts the next message.
  posted.store(false);
  for (auto& [control, render] : bindings) {
    if (control->TakeChanged()) render();
  }
}

}  // namespace mendwell::win32
