// A window needs a display. Qt ends a program that finds none with an abort (exit status
// 134) after its own message; the window says why and ends with 255, like every other
// failure, instead.
#pragma once

namespace mendwell::gui {

// Before the QApplication: ends the process with a message and 255 when the environment
// names no display for the default platform, and from then on turns Qt's fatal start-up
// error into the same. program: the name the message begins with.
void LeaveWithoutDisplay(const char* program);
// Once the QApplication exists: Qt's own message handling again.
void DisplayFound();

}  // namespace mendwell::gui
