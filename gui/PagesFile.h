// For the tests, not for players: once the repair has succeeded, the rows the pages show, as
// their list views show them, written to a file ("tab<TAB>cell<TAB>cell..." lines, UTF-8), so
// that another front end's rows can be compared with them.
#pragma once

#include <QString>

#include "MainWindow.h"
#include "app/CMendwellDlg.h"

namespace mendwell::gui {

void ArmPagesFile(MainWindow* window, CMendwellDlg* dialog, const QString& path);

}  // namespace mendwell::gui
