/*
 * Splits the view into a capturing half and a printing half. Listeners on other threads queue
 * status texts and fault lines and stamp the milestones under captureMutex; Render swaps the
 * queues out and prints them under renderMutex, so a slow terminal does not hold up the thread
 * that writes a text. Where both locks are needed, renderMutex is taken first. A text that shows
 * the transfer replaces the current download line, while any other text ends that line and is
 * printed itself. Captions and log rows are not queued but read from the models during a verbose
 * Render.
 */
#include "cli/RepairView.h"

#include <algorithm>

namespace mendwell::cli {

std::string PlainDownloadLine(const std::string& text) {
  std::string line;
  for (char c : WithoutLineEnd(text)) {
    if (c == '\t')
      line += "  ";
    else
      line += c;
  }
  return line;
}

std::string SourceFaultLine(const ui::SourceFaultRecord& fault) {
  const std::string who = fault.source.empty() ? std::string("an unknown source") : fault.source;
  if (fault.dropped) return "dropped " + who + ": it sent damaged data";
  return "piece " + std::to_string(fault.piece) + " failed its hash check (sent by " + who + ")";
}

RepairView::RepairView(Models models, Console& console, Options options)
    : models(models), console(console), options(options) {}

void RepairView::Attach(std::function<void()> wake) {
  models.statusText.SetListener([this, wake = std::move(wake)] {
    models.statusText.TakeChanged();  // rearm: every write reaches the listener
    // The core marks the transfer line before it writes it.
    OnStatusText(models.statusText.Text(), models.progress.Get().transferShown, Clock::now());
    // Runs once the text is queued and captureMutex is free again, so the woken loop finds the
    // text.
    if (wake) wake();
  });
}

void RepairView::OnStatusText(const std::string& text, bool transferShown, Clock::time_point at) {
  std::lock_guard lock(captureMutex);
  if (text == lastCaptured) return;  // the monitor rewrites the same text on every pass
  lastCaptured = text;
  pending.push_back({text, transferShown, at});
}

void RepairView::OnPhase(ui::Phase next, Clock::time_point at) {
  std::lock_guard lock(captureMutex);
  if (next == phase) return;
  phase = next;
  // Each milestone keeps its first time, even when a phase is entered again. A phase that is never
  // entered leaves its milestone empty.
  if (next == ui::Phase::Check && !milestones.checkBegin) milestones.checkBegin = at;
  if (next == ui::Phase::Backup && !milestones.checkEnd) milestones.checkEnd = at;
  if (next == ui::Phase::Download && !milestones.repairBegin) milestones.repairBegin = at;
  if (next == ui::Phase::Succeeded && !milestones.success) milestones.success = at;
}

void RepairView::OnSourceFaults(const ui::SourceFaults& faults) {
  std::lock_guard lock(captureMutex);
  for (const ui::SourceFaultRecord& fault : faults.recent) {
    // Relies on ascending sequences: with lastFault 5, the records 4, 5, 6, 7 queue 6 and 7, but 7
    // ahead of 6 would drop 6.
    if (fault.sequence <= lastFault) continue;
    lastFault = fault.sequence;
    pendingFaults.push_back(SourceFaultLine(fault));
  }
}

bool RepairView::SuccessSeen() const {
  std::lock_guard lock(captureMutex);
  return milestones.success.has_value();
}

Milestones RepairView::GetMilestones() const {
  std::lock_guard lock(captureMutex);
  return milestones;
}

void RepairView::Render(Clock::time_point now) {
  std::lock_guard renderLock(renderMutex);
  std::vector<Captured> texts;
  std::vector<std::string> faults;
  {
    std::lock_guard lock(captureMutex);
    texts.swap(pending);
    faults.swap(pendingFaults);
  }
  // Only the bar is ended; download stays set, so the bar is drawn again below the fault lines.
  if (!faults.empty() && download && console.BarAllowed()) console.EndBar();
  for (const std::string& fault : faults) console.ErrorLine("mendwell-cli: " + fault);
  if (options.verbose) RenderVerbose();
  for (const auto& captured : texts) {
    if (captured.transferShown) {
      // Transfer texts of one batch overwrite each other, so only the newest is drawn.
      download = captured.text;
      downloadPrinted = false;
      continue;
    }
    if (download) {
      // The download is over (or paused in another state): keep its last figures.
      if (console.BarAllowed())
        console.EndBar();
      else if (!downloadPrinted)
        console.Line(DownloadLabel());
      download.reset();
    }
    console.Line(WithoutLineEnd(captured.text));
  }
  if (download) RenderDownload(now);
}

// Needs download to be set, because it is dereferenced unchecked.
std::string RepairView::DownloadLabel() const {
  std::string caption = WithoutLineEnd(models.stateCaption.Text());
  std::string line = PlainDownloadLine(*download);
  return caption.empty() ? line : caption + "  " + line;
}

void RepairView::RenderDownload(Clock::time_point now) {
  if (console.BarAllowed()) {
    const int low = models.progressBar.Low(), high = models.progressBar.High();
    // An empty range gives 0 instead of a division by zero; a range of 0 to 200 at position 50
    // gives 0.25.
    const double fraction =
        high > low ? double(models.progressBar.Pos() - low) / double(high - low) : 0.0;
    console.Bar(bar.Render(fraction, DownloadLabel(), console.Columns() - 1));
    return;
  }
  if (downloadPrinted) return;
  // With 5000 ms, a line printed at 0 s holds back a change at 2 s until the first Render from 5 s
  // on, which prints the figures current by then.
  if (lastPlainAt && now - *lastPlainAt < options.plainInterval) return;
  console.Line(DownloadLabel());
  downloadPrinted = true;
  lastPlainAt = now;
}

void RepairView::RenderVerbose() {
  const uint64_t version = models.stateCaption.Version();
  if (version != captionVersion) {
    captionVersion = version;
    std::string caption = WithoutLineEnd(models.stateCaption.Text());
    if (!caption.empty() && caption != captionShown) console.Line("[" + caption + "]");
    captionShown = caption;
  }
  // New log lines go on top, each row tagged with the sequence of its last line (a row
  // that folds a line again gets a new one): print the unseen, oldest first.
  std::vector<std::string> fresh;
  uint64_t newest = lastLogLine;
  models.logList.ReadRows([&](const std::vector<ui::ListRow>& rows) {
    for (const ui::ListRow& row : rows) {
      // Rows 9, 8, 7 with lastLogLine 7 yield 9 and 8, printed as 8, 9. lastLogLine moves only
      // after the walk, or row 9 would make row 8 look printed.
      if (row.tag.source <= lastLogLine) break;
      newest = std::max(newest, row.tag.source);
      if (row.cells.size() > 1) fresh.push_back(WithoutLineEnd(row.cells[1]));
    }
    return 0;
  });
  lastLogLine = newest;
  for (auto line = fresh.rbegin(); line != fresh.rend(); ++line) console.Line("  log: " + *line);
}

void RepairView::Finish() {
  std::lock_guard renderLock(renderMutex);
  if (download && console.BarAllowed()) console.EndBar();
}

}  // namespace mendwell::cli
