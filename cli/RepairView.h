// Renders the repair's control models on a terminal: each new status text as a line,
// the download line as a progress bar (or as rate-limited plain lines when the output
// is not a terminal) and, when verbose, the state captions and the log page's new lines.
// What it learns of the repair (its steps, the success, which text is the download line)
// comes from the typed progress, never from a text.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/Console.h"
#include "cli/ProgressBar.h"
#include "ui/Controls.h"
#include "ui/RepairProgress.h"

namespace mendwell::cli {

using Clock = std::chrono::steady_clock;

// When the steps of the repair were first shown.
struct Milestones {
  std::optional<Clock::time_point> checkBegin;   // step 2
  std::optional<Clock::time_point> checkEnd;     // step 3
  std::optional<Clock::time_point> repairBegin;  // step 4
  std::optional<Clock::time_point> success;      // the success text, after step 4
};

class RepairView {
 public:
  struct Models {
    ui::StaticText& statusText;
    ui::StaticText& stateCaption;
    ui::ProgressBar& progressBar;
    ui::ListView& logList;
    ui::RepairProgress& progress;
  };
  struct Options {
    bool verbose = false;
    std::chrono::milliseconds plainInterval{5000};  // between two plain download lines
  };

  RepairView(Models models, Console& console, Options options);

  // Captures every status text from now on; wake runs after each capture, on the
  // writing thread.
  void Attach(std::function<void()> wake);
  // One status text as the repair wrote it, and whether it shows the transfer figures
  // (the listener's entry; any thread).
  void OnStatusText(const std::string& text, bool transferShown, Clock::time_point at);
  // The repair entered a phase (from the progress's listener; any thread).
  void OnPhase(ui::Phase phase, Clock::time_point at);
  // The sources that sent damaged data so far (from the progress's listener; any thread):
  // each new one is printed as a line of its own.
  void OnSourceFaults(const ui::SourceFaults& faults);
  // Prints what changed since the last call.
  void Render(Clock::time_point now);
  // Ends a bar on screen so that the next output starts on a new line.
  void Finish();

  bool SuccessSeen() const;
  Milestones GetMilestones() const;

 private:
  struct Captured {
    std::string text;
    bool transferShown = false;
    Clock::time_point at;
  };
  void RenderDownload(Clock::time_point now);
  void RenderVerbose();
  std::string DownloadLabel() const;

  Models models;
  Console& console;
  Options options;
  TextProgressBar bar;

  mutable std::mutex captureMutex;  // guards the four below
  std::vector<Captured> pending;
  std::vector<std::string> pendingFaults;  // lines not printed yet
  uint64_t lastFault = 0;
  std::string lastCaptured;
  Milestones milestones;
  ui::Phase phase = ui::Phase::StartUp;

  // Render state: the render loop and the exit hook (any thread) take turns.
  std::mutex renderMutex;
  std::optional<std::string> download;  // the current download line
  bool downloadPrinted = false;         // plain mode: the current line was printed
  std::optional<Clock::time_point> lastPlainAt;
  uint64_t captionVersion = 0;
  std::string captionShown;
  uint64_t lastLogLine = 0;  // the sequence of the last log line printed
};

// The download line for one terminal line: tabs become two blanks, no line end.
std::string PlainDownloadLine(const std::string& text);
// A source that sent damaged data, for a person: "piece 12 failed its hash check (sent by
// 127.0.0.1:6881)" or "dropped 127.0.0.1:6881: it sent damaged data".
std::string SourceFaultLine(const ui::SourceFaultRecord& fault);

}  // namespace mendwell::cli
