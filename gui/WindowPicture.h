// The picture of the expanded window for the documentation: taken after a delay, or once
// the repair's download has come part of the way.
#pragma once

#include <QString>

#include "MainWindow.h"
#include "QtFrontend.h"
#include "app/CMendwellDlg.h"

namespace mendwell::gui {

struct PictureOptions {
  QString path;     // the PNG to write
  int delayMs = 0;  // when to take it; with downloadPercent, the longest wait for it
  // 1..99: take it once the repair is downloading, the progress bar has reached this
  // percent and the file page has rows. 0: after delayMs, whatever the window shows.
  int downloadPercent = 0;
  int tab = 0;  // the information page shown in the picture
};

// Arms the picture. Once taken (or when it cannot be) the process ends: 0 when the PNG was
// written, 1 when not (a start-up message box is open, the download did not come that far
// in time, or the file cannot be written).
void ArmWindowPicture(MainWindow* window, CMendwellDlg* dialog, QtFrontend& frontend,
                      const PictureOptions& options);

}  // namespace mendwell::gui
