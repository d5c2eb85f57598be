// What the terminal front end asks of the system: the cancel signals as wake-ups of the
// main loop, and whether an output is a terminal and how wide. Each platform has its own
// file for them (PosixTerminal.cpp here).
#pragma once

#include <cstdio>

namespace mendwell::cli {

// Ctrl-C (SIGINT), SIGTERM and SIGHUP (a closed terminal) become the cancel, which wakes
// the main loop; a closed output no longer ends the process. False when it cannot be set up.
bool CatchCancelSignals();
// True once a cancel arrived (it stays).
bool CancelSignalled();
// True when a cancel arrived since the last call, which takes it.
bool TakeCancelSignal();
// Wakes the main loop; any thread may call it.
void WakeMainLoop();
// Waits up to timeoutMs for a wake-up or a cancel.
void WaitForWake(int timeoutMs);

// True when stream writes to a terminal.
bool IsTerminal(std::FILE* stream);
// The columns of the terminal behind stream; 0 when unknown.
int TerminalColumns(std::FILE* stream);

}  // namespace mendwell::cli
