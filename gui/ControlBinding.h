// Ties control models to the widgets that show them. A model's listener runs on
// whichever thread wrote it; it posts one queued call to the GUI thread, which takes
// the change and renders. Writes that land before the render are coalesced into it.
#pragma once

#include <QObject>
#include <functional>
#include <vector>

#include "ui/Controls.h"

namespace mendwell::gui {

class ControlBinding {
 public:
  explicit ControlBinding(QObject* context) : context(context) {}
  // Detaches every listener; a render already posted is dropped with the context.
  ~ControlBinding();
  ControlBinding(const ControlBinding&) = delete;
  ControlBinding& operator=(const ControlBinding&) = delete;

  // Renders the control now and after every later change. The control must outlive
  // this binding.
  void Bind(ui::Control& control, std::function<void()> render);

 private:
  QObject* context;
  std::vector<ui::Control*> controls;
};

}  // namespace mendwell::gui
