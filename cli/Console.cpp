/*
 * Writes lines and a redrawable bar to two streams under one mutex. barShown tells whether the
 * cursor stands on an unfinished bar line; Line and ErrorLine erase that bar first, while EndBar
 * keeps it and moves on.
 */
#include "cli/Console.h"

#include "cli/Terminal.h"

namespace mendwell::cli {

Console::Console(std::FILE* out, std::FILE* err, bool barAllowed)
    : out(out), err(err), barAllowed(barAllowed) {}

// The caller must hold the mutex; locking it here again would deadlock, as std::mutex is not
// recursive.
void Console::ClearBarLocked() {
  if (!barShown) return;
  std::fputs("\r\033[K", out);
  std::fflush(out);
  barShown = false;
  lastBar.clear();
}

void Console::Line(const std::string& text) {
  std::lock_guard lock(mutex);
  ClearBarLocked();
  std::fputs(text.c_str(), out);
  std::fputc('\n', out);
  std::fflush(out);
}

void Console::ErrorLine(const std::string& text) {
  std::lock_guard lock(mutex);
  // The bar is on out, but both streams often share a terminal, where the text would otherwise be
  // appended to the bar.
  ClearBarLocked();
  std::fputs(text.c_str(), err);
  std::fputc('\n', err);
  std::fflush(err);
}

void Console::Bar(const std::string& text) {
  if (!barAllowed) return;
  std::lock_guard lock(mutex);
  if (barShown && text == lastBar) return;
  std::fputs("\r\033[K", out);
  std::fputs(text.c_str(), out);
  std::fflush(out);
  barShown = true;
  lastBar = text;
}

void Console::EndBar() {
  std::lock_guard lock(mutex);
  if (!barShown) return;
  std::fputc('\n', out);
  std::fflush(out);
  barShown = false;
  lastBar.clear();
}

int Console::Columns() const {
  const int columns = TerminalColumns(out);
  return columns > 0 ? columns : 80;
}

void Console::Flush() {
  std::lock_guard lock(mutex);
  std::fflush(out);
  std::fflush(err);
}

std::string WithoutLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace mendwell::cli
