/*
 * Turns snapshots of the repair's state into JSON records, one per line. The four public reporting
 * methods hold the mutex for their whole run, so their records do not interleave and the memory of
 * what was already written stays consistent. OnProgress and Tick pass through PhaseLocked first,
 * so a new phase or metainfo is on record before the faults or figures of the same snapshot.
 * OnMessage and Summary skip that step and write a single record each.
 */
#include "cli/RepairRecords.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "cli/CheckReportJson.h"

namespace mendwell::cli {

namespace {

using json = nlohmann::ordered_json;

const char* KindName(ui::MessageKind kind) {
  switch (kind) {
    case ui::MessageKind::Failure:
      return "failure";
    case ui::MessageKind::ConfirmExit:
      return "confirm-exit";
    case ui::MessageKind::AskRestore:
      return "ask-restore";
    case ui::MessageKind::Restored:
      return "restored";
  }
  return "failure";
}

const char* AnswerName(ui::MessageAnswer answer) {
  switch (answer) {
    case ui::MessageAnswer::Ok:
      return "ok";
    case ui::MessageAnswer::Yes:
      return "yes";
    case ui::MessageAnswer::No:
      return "no";
  }
  return "ok";
}

// Seconds with millisecond precision.
double Rounded(double seconds) {
  // Cuts off rather than rounds: 1.2345 becomes 1234 milliseconds and then 1.234.
  return static_cast<double>(static_cast<int64_t>(seconds * 1000)) / 1000;
}

// A count that is not set is left out, which keeps "not known" apart from 0.
json FilesJson(const ui::FileCounts& files) {
  json counts = json::object();
  if (files.checked) counts["checked"] = *files.checked;
  if (files.damaged) counts["damaged"] = *files.damaged;
  if (files.backedUp) counts["backedUp"] = *files.backedUp;
  if (files.repaired) counts["repaired"] = *files.repaired;
  return counts;
}

}  // namespace

RepairRecords::RepairRecords(std::FILE* out, std::chrono::milliseconds progressInterval,
                             RepairStart start)
    : out(out), interval(progressInterval), start(std::move(start)) {}

// Called with the mutex held. The flush after each record lets a reader on a pipe see it at once.
void RepairRecords::Write(const std::string& line) {
  std::fputs(line.c_str(), out);
  std::fputc('\n', out);
  std::fflush(out);
}

void RepairRecords::OnProgress(const ui::ProgressState& state) {
  std::lock_guard lock(mutex);
  PhaseLocked(state);
  for (const ui::SourceFaultRecord& fault : state.faults.recent) {
    // Snapshots may repeat earlier faults, so the highest sequence written is remembered: after
    // fault 4, a list of 3, 4, 5 yields a record for 5 alone. This relies on the list being in
    // ascending order, as a lower number after a higher one is skipped.
    if (fault.sequence <= lastFault) continue;
    lastFault = fault.sequence;
    json record = {{"type", "bad-data"},
                   {"seconds", Rounded(state.seconds)},
                   {"event", fault.dropped ? "source-dropped" : "piece-failed"}};
    if (!fault.dropped) record["piece"] = fault.piece;
    record["source"] = fault.source;
    // The total of this snapshot, so several faults written in one call carry the same number.
    record["piecesFailed"] = state.faults.piecesFailed;
    Write(JsonLine(record));
  }
}

// Needs the mutex held by the caller. It writes a phase record only on a change, and the metainfo
// record once, as soon as a snapshot has it.
void RepairRecords::PhaseLocked(const ui::ProgressState& state) {
  if (lastPhase != state.phase) {
    // lastPhase is empty until the first record, which alone carries the version, folder and
    // address of the run.
    const bool first = !lastPhase;
    lastPhase = state.phase;
    json record = {{"type", "phase"},
                   {"phase", ui::PhaseName(state.phase)},
                   {"seconds", Rounded(state.seconds)}};
    if (first) {
      record["version"] = start.version;
      record["installDir"] = start.installDir;
      record["metainfoUrl"] = start.metainfoUrl;
    }
    // Looked at only on entering Failed; a failure set in a later snapshot of that phase does not
    // appear here, but Summary still reports it.
    if (state.phase == ui::Phase::Failed && state.failure)
      record["error"] = FailureJson(*state.failure);
    Write(JsonLine(record));
  }
  if (state.metainfo && !metainfoWritten) {
    metainfoWritten = true;
    const ui::MetainfoFacts& m = *state.metainfo;
    Write(JsonLine(json{{"type", "metainfo"},
                        {"name", m.name},
                        {"infoHash", m.infoHash},
                        {"files", m.files},
                        {"bytes", m.bytes},
                        {"pieceLength", m.pieceLength}}));
  }
}

void RepairRecords::Tick(const ui::ProgressState& state, Clock::time_point now) {
  std::lock_guard lock(mutex);
  PhaseLocked(state);  // the first record names the phase
  // Figures before the engine has any (the start-up) say nothing.
  if (state.transfer == ui::TransferFigures{}) return;
  // Unchanged figures give no record, however long ago the last one was.
  if (lastTransfer == state.transfer) return;
  // Figures held back here are not stored in lastTransfer, so a later tick still sees them as new.
  // With an interval of 1000 ms and a record at 10.0 s, a change at 10.4 s waits, and a tick at
  // 11.0 s writes the figures current by then.
  if (lastProgressAt && now - *lastProgressAt < interval) return;
  lastTransfer = state.transfer;
  lastProgressAt = now;
  const ui::TransferFigures& t = state.transfer;
  json record = {{"type", "progress"},
                 {"phase", ui::PhaseName(state.phase)},
                 {"seconds", Rounded(state.seconds)},
                 {"bytesDone", t.bytesDone},
                 {"bytesTotal", t.bytesTotal},
                 {"downloadRate", static_cast<int64_t>(t.downloadRate)},
                 {"uploadRate", static_cast<int64_t>(t.uploadRate)},
                 {"peers", t.peers},
                 {"seeds", t.seeds},
                 {"bytesDownloaded", t.bytesDownloaded},
                 {"bytesUploaded", t.bytesUploaded},
                 {"connections", t.connections},
                 {"failedBytes", t.failedBytes}};
  if (t.distributedCopies) record["distributedCopies"] = *t.distributedCopies;
  if (t.minutesLeft) record["minutesLeft"] = *t.minutesLeft;
  record["waitingForSource"] = t.waitingForSource;
  record["paused"] = t.paused;
  Write(JsonLine(record));
}

void RepairRecords::OnMessage(const ui::MessageBox& box, ui::MessageAnswer answer) {
  std::lock_guard lock(mutex);
  Write(JsonLine(json{{"type", "message"},
                      {"kind", KindName(box.kind)},
                      {"text", box.text},
                      {"answer", AnswerName(answer)}}));
}

void RepairRecords::Summary(const ui::ProgressState& state, int exitCode) {
  std::lock_guard lock(mutex);
  // The exit code decides first: 0 is "succeeded" whatever the phase, and the phase only separates
  // "cancelled" from "failed".
  const char* result = exitCode == 0                         ? "succeeded"
                       : state.phase == ui::Phase::Cancelled ? "cancelled"
                                                             : "failed";
  // Phases that took no time are left out. The test uses the exact value, so a phase of 0.0004 s
  // is listed, with 0.0 as its time.
  json phases = json::object();
  for (size_t p = 0; p < ui::kPhaseCount; ++p)
    if (state.phaseSeconds[p] > 0)
      phases[ui::PhaseName(static_cast<ui::Phase>(p))] = Rounded(state.phaseSeconds[p]);
  json record = {{"type", "summary"}, {"result", result}, {"exitCode", exitCode}};
  if (state.metainfo) record["infoHash"] = state.metainfo->infoHash;
  // A failure still held in the state is not reported when the exit code is 0.
  if (exitCode != 0 && state.failure) record["error"] = FailureJson(*state.failure);
  if (state.restore != ui::RestoreOutcome::None)
    record["restore"] = ui::RestoreOutcomeName(state.restore);
  record["files"] = FilesJson(state.files);
  record["bytesDone"] = state.transfer.bytesDone;
  record["bytesTotal"] = state.transfer.bytesTotal;
  record["bytesDownloaded"] = state.transfer.bytesDownloaded;
  record["piecesFailed"] = state.faults.piecesFailed;
  record["sourcesDropped"] = state.faults.sourcesDropped;
  record["seconds"] = Rounded(state.seconds);
  record["phaseSeconds"] = phases;
  Write(JsonLine(record));
}

}  // namespace mendwell::cli
