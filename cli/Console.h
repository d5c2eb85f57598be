// Serialised terminal output: lines on stdout and stderr, and one progress bar line
// that is redrawn in place on a terminal and cleared before any other output.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

namespace mendwell::cli {

class Console {
 public:
  // barAllowed: out is a terminal, so the bar may be redrawn in place.
  Console(std::FILE* out, std::FILE* err, bool barAllowed);

  bool BarAllowed() const { return barAllowed; }
  void Line(const std::string& text);       // one line on stdout
  void ErrorLine(const std::string& text);  // one line on stderr
  // Draws the bar line (nothing when the bar is not allowed or the text is unchanged).
  void Bar(const std::string& text);
  // Leaves the last bar on screen and moves to a new line.
  void EndBar();
  // Columns of the terminal behind out; 80 when unknown.
  int Columns() const;
  void Flush();

 private:
  void ClearBarLocked();
  std::FILE* out;
  std::FILE* err;
  const bool barAllowed;
  std::mutex mutex;
  bool barShown = false;
  std::string lastBar;
};

// Texts of the system end with "\r\n"; a terminal line takes them without it.
std::string WithoutLineEnd(std::string text);

}  // namespace mendwell::cli
