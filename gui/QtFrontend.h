// The Qt answer to what the repair asks of a front end: message boxes on the GUI
// thread (the asking thread waits for the answer) and the end of the process.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "ui/Frontend.h"

namespace mendwell::gui {

class QtFrontend : public QObject, public ui::Frontend {
  Q_OBJECT

 public:
  // Construct on the GUI thread, after the QApplication.
  QtFrontend();

  // The owner of owned boxes (questions). Until it is set they have no owner.
  void SetMainWindow(QWidget* window) { mainWindow = window; }

  // On the GUI thread the box runs at once; any other thread blocks until it is answered.
  ui::MessageAnswer ShowMessage(const ui::MessageBox& box) override;
  // Flushes the standard streams and ends at once: no destructors run while the
  // repair threads may still be using the objects they would destroy.
  [[noreturn]] void EndProcess(int exitCode) override;

 private:
  ui::MessageAnswer ShowOnGuiThread(const ui::MessageBox& box);

  QPointer<QWidget> mainWindow;
};

}  // namespace mendwell::gui
