// The Qt answer to what the repair asks of a front end: message boxes on the GUI
// thread (the asking thread waits for the answer) and the end of the process.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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
  // A failure box shows the reasons reported since the last one below its text.
  ui::MessageAnswer ShowMessage(const ui::MessageBox& box) override;
  // Kept for the next failure box, so that the player reads why before 确定 ends the
  // program. Any thread.
  void ReportReason(const std::string& line) override;
  // The platform's folder chooser, for a window started without an installation: the
  // folder chosen, or nothing when the user cancelled it. On the GUI thread, before the
  // repair begins.
  std::optional<std::string> AskInstallationFolder();
  // Flushes the standard streams and ends at once: no destructors run while the
  // repair threads may still be using the objects they would destroy.
  [[noreturn]] void EndProcess(int exitCode) override;

 private:
  ui::MessageAnswer ShowOnGuiThread(const ui::MessageBox& box);
  // The reasons not shown yet, one a line; none left after.
  QString TakeReasons();

  QPointer<QWidget> mainWindow;
  std::mutex reasonsMutex;
  std::vector<std::string> reasons;  // guarded by reasonsMutex
};

}  // namespace mendwell::gui
