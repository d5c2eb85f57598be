// The Windows side of Terminal.h: the console's control events (Ctrl-C, Ctrl-Break, the
// console closed, the user logging off, the system shutting down) become the cancel, an event
// object wakes the main loop, and the console's window gives the width. The console is set to
// UTF-8 output, so the Chinese texts show as they are written.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <io.h>
#include <windows.h>

#include <atomic>

#include "cli/Terminal.h"

namespace mendwell::cli {

namespace {

HANDLE wakeEvent = nullptr;  // auto-reset: one wake-up per set
std::atomic<bool> interrupted{false};

BOOL WINAPI OnControl(DWORD event) {
  interrupted.store(true);
  if (wakeEvent) ::SetEvent(wakeEvent);
  // Windows ends the process as soon as the handler of a closed console, a log-off or a
  // shutdown returns (and in any case some seconds later): the handler waits so that the
  // cancel runs its restore and ends the process itself.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
    ::Sleep(INFINITE);
  return TRUE;
}

HANDLE HandleOf(std::FILE* stream) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
}

}  // namespace

bool CatchCancelSignals() {
  wakeEvent = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!wakeEvent) return false;
  // The texts are UTF-8; the console shows them as such (a redirected output gets the bytes).
  ::SetConsoleOutputCP(CP_UTF8);
  return ::SetConsoleCtrlHandler(OnControl, TRUE) != 0;
}

bool CancelSignalled() { return interrupted.load(); }

bool TakeCancelSignal() { return interrupted.exchange(false); }

void WakeMainLoop() {
  if (wakeEvent) ::SetEvent(wakeEvent);
}

void WaitForWake(int timeoutMs) {
  if (wakeEvent)
    ::WaitForSingleObject(wakeEvent, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
  else
    ::Sleep(static_cast<DWORD>(timeoutMs < 0 ? 0 : timeoutMs));
}

bool IsTerminal(std::FILE* stream) {
  // A console, not any character device (_isatty says yes to NUL too).
  DWORD mode = 0;
  return ::GetConsoleMode(HandleOf(stream), &mode) != 0;
}

int TerminalColumns(std::FILE* stream) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(HandleOf(stream), &info)) return 0;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? columns : 0;
}

}  // namespace mendwell::cli
