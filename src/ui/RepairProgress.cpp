/*
 * Keeps the repair's progress as one state behind a mutex and gives readers copies of it. Each
 * setter hands Update an edit that says whether it changed anything, and only then is a notice
 * sent. EnterPhase moves the phase and books the time spent in the one it leaves, while Get adds
 * the time of the phase still running. The name functions turn phases, failure kinds and restore
 * outcomes into fixed words.
 */
#include "ui/RepairProgress.h"

#include <utility>

namespace mendwell::ui {

namespace {

// Indexed by the Phase value, so the order must match the enum's.
constexpr const char* kPhaseNames[kPhaseCount] = {
    "start-up",    "snapshot",  "check",  "backup",    "download",
    "integration", "succeeded", "failed", "cancelled",
};

double SecondsBetween(RepairProgress::Clock::time_point from,
                      RepairProgress::Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

}  // namespace

const char* PhaseName(Phase phase) { return kPhaseNames[static_cast<size_t>(phase)]; }

const char* FailureKindName(FailureKind kind) {
  switch (kind) {
    case FailureKind::Locked:
      return "locked";
    case FailureKind::Fetch:
      return "fetch";
    case FailureKind::Metainfo:
      return "metainfo";
    case FailureKind::Engine:
      return "engine";
    case FailureKind::File:
      return "file";
    case FailureKind::NoSpace:
      return "no-space";
    case FailureKind::Journal:
      return "journal";
    case FailureKind::Backup:
      return "backup";
    case FailureKind::BadData:
      return "bad-data";
    case FailureKind::Integration:
      return "integration";
    case FailureKind::Interrupted:
      return "interrupted";
    case FailureKind::Error:
      return "error";
  }
  return "error";
}

FailureReason FailureReason::Fetch(std::string message, int httpStatus, int curlCode) {
  FailureReason reason(FailureKind::Fetch, std::move(message));
  reason.httpStatus = httpStatus;
  reason.curlCode = curlCode;
  return reason;
}

FailureReason FailureReason::File(std::string message, std::string path) {
  FailureReason reason(FailureKind::File, std::move(message));
  reason.path = std::move(path);
  return reason;
}

const char* RestoreOutcomeName(RestoreOutcome outcome) {
  switch (outcome) {
    case RestoreOutcome::None:
      return "";
    case RestoreOutcome::Restored:
      return "restored";
    case RestoreOutcome::Kept:
      return "kept";
    case RestoreOutcome::Failed:
      return "failed";
  }
  return "";
}

bool IsFinal(Phase phase) {
  return phase == Phase::Succeeded || phase == Phase::Failed || phase == Phase::Cancelled;
}

RepairProgress::RepairProgress() = default;

// The edit runs with the mutex held, so it must not call members that lock it, such as Get.
// Changed comes after the unlock, so a listener may read the state.
void RepairProgress::Update(const std::function<bool(ProgressState&)>& edit) {
  bool changed;
  {
    std::lock_guard lock(mutex);
    changed = edit(state);
  }
  if (changed) Changed();
}

void RepairProgress::EnterPhase(Phase phase) {
  Update([&](ProgressState& s) {
    if (s.phase == phase) return false;
    const bool failureAfterSuccess = s.phase == Phase::Succeeded && phase == Phase::Failed;
    // A final phase stays, except that a success may still turn into a failure.
    if (IsFinal(s.phase) && !failureAfterSuccess) return false;
    const auto now = Clock::now();
    // Added, not assigned: a phase entered twice keeps the sum of both stays.
    s.phaseSeconds[static_cast<size_t>(s.phase)] += SecondsBetween(phaseStart, now);
    phaseStart = now;
    // SetRestore goes back to this figure, so it must be taken before the download raises
    // bytesDone.
    if (phase == Phase::Backup) bytesDoneAfterCheck = s.transfer.bytesDone;
    s.phase = phase;
    s.transferShown = false;
    return true;
  });
}

void RepairProgress::SetTransfer(const TransferFigures& figures) {
  Update([&](ProgressState& s) {
    if (s.transfer == figures) return false;
    s.transfer = figures;
    return true;
  });
}

void RepairProgress::SetTransferShown(bool shown) {
  Update([&](ProgressState& s) {
    if (s.transferShown == shown) return false;
    s.transferShown = shown;
    return true;
  });
}

void RepairProgress::SetChecked(int files) {
  // exchange stores the new count and returns the old one, so an equal count sends no notice.
  Update([&](ProgressState& s) { return std::exchange(s.files.checked, files) != files; });
}

void RepairProgress::SetDamaged(int files) {
  Update([&](ProgressState& s) { return std::exchange(s.files.damaged, files) != files; });
}

void RepairProgress::SetBackedUp(int files) {
  Update([&](ProgressState& s) { return std::exchange(s.files.backedUp, files) != files; });
}

void RepairProgress::SetRepaired(int files) {
  Update([&](ProgressState& s) { return std::exchange(s.files.repaired, files) != files; });
}

void RepairProgress::AddSourceFault(bool dropped, int piece, const std::string& source) {
  Update([&](ProgressState& s) {
    SourceFaults& faults = s.faults;
    // Taken from both totals before either is raised, so numbers keep rising after old entries
    // leave recent: with 2 failed pieces and 1 dropped source, the next fault is number 4.
    const uint64_t sequence =
        static_cast<uint64_t>(faults.piecesFailed + faults.sourcesDropped) + 1;
    ++(dropped ? faults.sourcesDropped : faults.piecesFailed);
    if (faults.recent.size() >= SourceFaults::kRecent) faults.recent.erase(faults.recent.begin());
    faults.recent.push_back({sequence, dropped, piece, source});
    return true;
  });
}

void RepairProgress::SetMetainfo(const MetainfoFacts& facts) {
  Update([&](ProgressState& s) {
    if (s.metainfo == facts) return false;
    s.metainfo = facts;
    return true;
  });
}

void RepairProgress::SetFailure(const FailureReason& reason) {
  Update([&](ProgressState& s) {
    // The first reason wins; later ones are ignored without a notice.
    if (s.failure) return false;
    s.failure = reason;
    return true;
  });
}

bool RepairProgress::HasFailure() const {
  std::lock_guard lock(mutex);
  return state.failure.has_value();
}

void RepairProgress::SetRestore(RestoreOutcome outcome) {
  Update([&](ProgressState& s) {
    s.restore = outcome;
    // The installation is back as it was, so the repaired count and the bytes gained since the
    // backup began are taken back.
    if (outcome == RestoreOutcome::Restored) {
      s.files.repaired = 0;
      s.transfer.bytesDone = bytesDoneAfterCheck;
    }
    return true;
  });
}

ProgressState RepairProgress::Get() const {
  std::lock_guard lock(mutex);
  ProgressState copy = state;
  const auto now = Clock::now();
  // Only the copy gets the running phase's time; adding it to state would count it again at the
  // next call.
  if (!IsFinal(copy.phase))
    copy.phaseSeconds[static_cast<size_t>(copy.phase)] += SecondsBetween(phaseStart, now);
  // In a final phase phaseStart is the moment it was entered, so the total stands still: a repair
  // that ended after 90 s reports 90 however late it is asked.
  copy.seconds = SecondsBetween(start, IsFinal(copy.phase) ? phaseStart : now);
  return copy;
}

Phase RepairProgress::CurrentPhase() const {
  std::lock_guard lock(mutex);
  return state.phase;
}

}  // namespace mendwell::ui
