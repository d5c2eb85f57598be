#include "ControlBinding.h"

#include <QMetaObject>
#include <memory>

namespace mendwell::gui {

ControlBinding::~ControlBinding() {
  // SetListener waits for a listener that is running, so none runs after this.
  for (ui::Control* control : controls) control->SetListener(nullptr);
}

void ControlBinding::Bind(ui::Control& control, std::function<void()> render) {
  auto shared = std::make_shared<std::function<void()>>(std::move(render));
  ui::Control* target = &control;
  auto takeAndRender = [target, shared] {
    if (target->TakeChanged()) (*shared)();
  };
  QObject* receiver = context;
  control.SetListener([receiver, takeAndRender] {
    QMetaObject::invokeMethod(receiver, takeAndRender, Qt::QueuedConnection);
  });
  controls.push_back(target);
  // Changes made before the listener existed are rendered here.
  target->TakeChanged();
  (*shared)();
}

}  // namespace mendwell::gui
