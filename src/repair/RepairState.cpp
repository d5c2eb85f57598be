/*
 * Carries the repair's shared state through its messages, its log lines and its end. Message boxes
 * pass through one helper that shows them and then logs the answer. Endings set a final phase
 * first, then stop the engine and leave through the front end, and an atomic record of the last
 * summarised phase keeps the summary from being logged twice for it.
 */
#include "repair/RepairState.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "engine/StateNames.h"
#include "fs/FileHelpers.h"
#include "repair/log/RepairSummary.h"
#include "repair/log/SupportLogLines.h"

namespace mendwell {

namespace {

std::map<std::string, std::string> MakeStateLabels() {
  std::map<std::string, std::string> labels;
  for (const StateName& state : kStateNames)
    labels.emplace(std::string(state.name), std::string(state.caption));
  return labels;
}

}  // namespace

RepairState::RepairState(ui::Frontend& frontend)
    : frontend(frontend), stateLabels(MakeStateLabels()), freeSpaceQuery(&FreeSpaceOf) {
  controls.window.SetTitle(ui::kWindowTitle);
  controls.window.Resize(ui::kWindowWidth, ui::kCollapsedHeight);
}

RepairState::~RepairState() = default;

void RepairState::StopAndExit(int exitCode) {
  // The result is ignored because FinishEnding runs with the ending already begun; the call
  // matters for a caller that comes here directly.
  backups.BeginEnding();  // the ending (RepairEnding.h) has set the final phase
  engine.PauseTorrent();
  engine.StopTorrent();
  engine.session.EndSession(kEndWait);
  EndProcess(exitCode);
}

void RepairState::EndProcess(int exitCode) {
  const ui::Phase phase = progress.CurrentPhase();
  // The exchange lets one caller per phase log. After a success EndRepair has already stored
  // Succeeded, so nothing is added here; a later Failed differs and gets its own summary.
  if (ui::IsFinal(phase) &&
      summaryLoggedFor.exchange(static_cast<size_t>(phase)) != static_cast<size_t>(phase))
    LogLine(RepairSummaryText(progress.Get()));
  frontend.EndProcess(exitCode);
  std::fflush(nullptr);  // only if a front end returned from EndProcess
  // _Exit runs no destructors or exit handlers and flushes no streams, hence the flush before it.
  std::_Exit(exitCode);
}

void RepairState::EndRepair(ui::Phase phase) {
  // Cancelled after Succeeded is dropped, while Failed passes even from a final phase.
  if (ui::IsFinal(progress.CurrentPhase()) && phase != ui::Phase::Failed) return;
  // A success's summary reaches the log before the phase is shown: a front end that leaves as
  // soon as it sees the success logs its question after the summary, never before it.
  if (phase == ui::Phase::Succeeded &&
      summaryLoggedFor.exchange(static_cast<size_t>(phase)) != static_cast<size_t>(phase)) {
    // The summary is built from a copy carrying the new phase, since progress itself has not
    // entered it yet.
    ui::ProgressState ending = progress.Get();
    ending.phase = phase;
    LogLine(RepairSummaryText(ending));
  }
  progress.EnterPhase(phase);
}

void RepairState::NoteFailure(const ui::FailureReason& reason) {
  ui::FailureReason noted = reason;
  // A message ending in "\r\n" loses both characters; line ends inside it stay.
  while (!noted.message.empty() && (noted.message.back() == '\n' || noted.message.back() == '\r'))
    noted.message.pop_back();
  progress.SetFailure(noted);
}

ui::MessageAnswer RepairState::ShowAndLog(const ui::MessageBox& box) {
  const ui::MessageAnswer answer = frontend.ShowMessage(box);
  LogLine(MessageBoxLine(box, answer));
  return answer;
}

void RepairState::ShowFailure(const std::string& text) {
  // When a cancel's restore fails, this moves the phase from Cancelled to Failed before the box
  // appears.
  EndRepair(ui::Phase::Failed);
  ShowAndLog({ui::MessageKind::Failure, text, ui::kWindowTitle});
}

bool RepairState::Ask(ui::MessageKind question) {
  // Every kind other than AskRestore gets the exit question.
  const char* text = question == ui::MessageKind::AskRestore ? kAskRestoreText : kConfirmExitText;
  return ShowAndLog({question, text, ui::kWindowTitle}) == ui::MessageAnswer::Yes;
}

void RepairState::Tell(ui::MessageKind news) {
  const char* text = news == ui::MessageKind::Restored ? kRestoredText : "";
  ShowAndLog({news, text, ui::kWindowTitle});
}

void RepairState::LogLine(const std::string& text) { log.Add(RepairLog::Clock::now(), text); }

void RepairState::LogLines(const std::vector<std::string>& texts) {
  AlertLog lines;
  // All lines of one call share this time.
  const auto now = RepairLog::Clock::now();
  for (const std::string& text : texts) lines.push_back({now, text});
  log.Add(lines);
}

void RepairState::ReportReason(const std::string& line) {
  LogLine(line);
  frontend.ReportReason(line);
}

std::string RepairState::LastState() const {
  std::lock_guard lock(lastStateMutex);
  return lastState;
}

void RepairState::SetLastState(std::string state) {
  std::lock_guard lock(lastStateMutex);
  lastState = std::move(state);
}

// An unknown name gives an empty label and adds nothing to the map, as operator[] would.
std::string RepairState::StateLabel(const std::string& state) const {
  const auto found = stateLabels.find(state);
  return found == stateLabels.end() ? std::string() : found->second;
}

}  // namespace mendwell
