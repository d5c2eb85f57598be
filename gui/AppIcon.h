// The program's own icon, drawn in code: a blue tile with a white wrench over a
// green bar, at the sizes window managers ask for.
#pragma once

#include <QIcon>

namespace mendwell::gui {

QIcon AppIcon();

}  // namespace mendwell::gui
