#include "repair/RepairWorker.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "config/RepairConfig.h"
#include "fs/FileError.h"
#include "fs/FileHelpers.h"
#include "repair/FileProblemText.h"
#include "repair/ReasonTexts.h"
#include "repair/backups/BackupStore.h"
#include "repair/ending/RepairEnding.h"
#include "repair/journal/JournalPlan.h"
#include "repair/log/SupportLogLines.h"
#include "repair/process/FreedMemory.h"
#include "repair/process/TestPause.h"
#include "repair/refresh/RefreshPass.h"
#include "repair/report/CheckReport.h"
#include "repair/report/RepairPlan.h"
#include "repair/report/RepairUse.h"

namespace mendwell {

namespace {

// The pause between two refresh passes while the engine checks the files.
constexpr auto kCheckPollInterval = std::chrono::milliseconds(20);

}  // namespace

bool IsDamaged(const FileEntry& entry) {
  // A progress that is not a number counts as complete.
  return entry.progress < 1.0f && CanOpenFile(entry.path);
}

std::string BackupFailedText(const std::string& path) {
  return "备份文件" + FileNameOfPath(path) + "失败";
}

std::vector<uint32_t> DamagedFiles(const CheckReport& report) {
  std::vector<uint32_t> damaged;
  damaged.reserve(report.problems.size());
  for (const ProblemFile& problem : report.problems) damaged.push_back(problem.file);
  std::sort(damaged.begin(), damaged.end());
  return damaged;
}

std::string BackupSpaceReason(uint64_t neededSpace, uint64_t freeSpace) {
  return "备份需要的可用空间：" + ByteFigure(neededSpace) + "，磁盘上可用：" +
         ByteFigure(freeSpace);
}

namespace {

// The message of a journal that could not be sealed; a refused journal's reason goes to
// the log page and the front end first, and with the message to the failure's record.
std::string SealFailureText(RepairState& state, const JournalWriteResult& kept) {
  switch (kept.status) {
    case JournalWriteStatus::Failed:
      if (FaultOf(kept.error) == FileFault::DiskFull) {  // the disk filled meanwhile
        const std::string reason =
            JournalPathOf(state.engine.InstallDir()) + "：" + ErrorReasonText(kept.error);
        state.ReportReason(reason);
        state.NoteFailure({ui::FailureKind::NoSpace, reason});
        return kNoBackupSpaceText;
      }
      {
        // Why, when the system said: beside the box, on the log page and standard error.
        const std::string reason =
            kept.error ? kept.failedPath + "：" + ErrorReasonText(kept.error) : std::string();
        if (!reason.empty()) state.ReportReason(reason);
        state.NoteFailure(
            {ui::FailureKind::Backup, reason.empty() ? BackupFailedText(kept.failedPath) : reason});
      }
      return BackupFailedText(kept.failedPath);
    case JournalWriteStatus::Foreign:
    case JournalWriteStatus::Damaged: {
      const std::string reason = kept.failedPath + "：" + JournalRefusalReason(kept.refusal);
      state.ReportReason(reason);
      state.NoteFailure({ui::FailureKind::Journal, reason});
      return kept.status == JournalWriteStatus::Foreign ? kForeignJournalText : kDamagedJournalText;
    }
    case JournalWriteStatus::Refused:
    case JournalWriteStatus::Sealed:
      break;
  }
  state.NoteFailure({ui::FailureKind::Backup, kBackupFolderFailedText});
  return kBackupFolderFailedText;
}

// Ends the repair for a file the check found unusable; the reason names the file.
int FailOnFile(RepairState& state, const CheckFailure& failure) {
  const std::string text = CheckFailureText(failure);
  state.NoteFailure(ui::FailureReason::File(text, failure.relativePath));
  EndRepairProcess(state, EndingCause::Failure, text);
  return 0;
}

uint64_t FreeSpace(const RepairState& state) {
  return state.freeSpaceQuery ? state.freeSpaceQuery(state.engine.InstallDir()) : 0;
}

}  // namespace

int RepairWorker(RepairState& state) {
  TorrentEngine& engine = state.engine;
  BackupStore& backups = state.backups;
  ui::StaticText& statusText = state.controls.statusText;
  const auto fail = [&state](const std::string& text) {
    EndRepairProcess(state, EndingCause::Failure, text);
    return 0;  // another ending owns the end of the process
  };

  // Step 1: save the information of the local files.
  state.progress.EnterPhase(ui::Phase::Snapshot);
  statusText.SetText(kStepTexts[0]);
  TestPause();
  // Only the read-only files are kept: the rest of the listing is not needed again.
  state.readOnlyFiles = std::move(
      (state.localFiles.valid() ? state.localFiles.get() : SnapshotLocalFiles(engine)).readOnly);

  // Step 2: let the engine check every local file.
  state.progress.EnterPhase(ui::Phase::Check);
  statusText.SetText(kStepTexts[1]);
  if (backups.EndingBegun()) return 0;
  // The journal takes the bytes of the pieces the check finds bad as it reads them.
  engine.session.SetCheckedBytesSink(
      backups.BeginJournal(engine.session.GetInfoHash(), FreeSpace(state)));
  engine.ResumeTorrent();
  while (!engine.IsCheckingDone()) {
    if (backups.EndingBegun()) return 0;  // a confirmed cancel ends the process
    RunRefreshPass(state);
    std::this_thread::sleep_for(kCheckPollInterval);
  }
  engine.PauseTorrent();
  if (backups.EndingBegun()) return 0;
  // One pass at the check's end: the caption and the pages follow the repair from here.
  RunRefreshPass(state);
  // A file the repair can neither read nor write ends it before anything is written.
  if (const auto failure = engine.GetCheckFailure()) return FailOnFile(state, *failure);
  const auto verdict = engine.GetCheckVerdict();
  if (!verdict) return fail({});  // the check was stopped; a cancel is ending the process
  if (const auto failure = FirstPathTheRepairCannotUse(*verdict))
    return FailOnFile(state, *failure);

  // Step 3: keep the bytes the repair can change in the undo journal.
  state.progress.EnterPhase(ui::Phase::Backup);
  statusText.SetText(kStepTexts[2]);
  backups.CheckOver();  // the journal's writers are done before the plan and the report are made
  ReturnFreedMemory();  // and what the check's readers held
  state.repairFiles = engine.session.Snapshot(false).catalog;
  JournalPlan plan = MakeJournalPlan(engine.InstallDir(), *verdict, state.readOnlyFiles);
  plan.infoHash = engine.session.GetInfoHash();
  // The journal begun in step 2 took part of the space the rule counts on.
  const uint64_t freeSpace = FreeSpace(state) + static_cast<uint64_t>(backups.JournalBytesTaken());
  const uint64_t neededSpace = NeededJournalSpace(plan);
  {  // the report's paths are not kept while the journal is written
    const CheckReport report = MakeCheckReport(*verdict);
    state.damagedFiles = DamagedFiles(report);
    state.progress.SetChecked(static_cast<int>(verdict->files.size()));
    state.progress.SetDamaged(static_cast<int>(state.damagedFiles.size()));
    // The support log names every file the check found wrong, as --check-only does.
    AlertLog problems;
    const auto now = RepairLog::Clock::now();
    for (std::string& line : ProblemFileLines(report)) problems.push_back({now, std::move(line)});
    state.log.Add(problems);
    state.LogLine(RepairPlanText(MakeRepairPlan(report, plan, freeSpace)));
  }
  if (!HasBackupSpace(freeSpace, neededSpace)) {
    const std::string reason = BackupSpaceReason(neededSpace, freeSpace);
    state.ReportReason(reason);
    state.NoteFailure({ui::FailureKind::NoSpace, reason});
    return fail(kNoBackupSpaceText);
  }
  if (!backups.PrepareBackupFolder()) {
    if (backups.EndingBegun()) return 0;
    state.NoteFailure({ui::FailureKind::Backup, kBackupFolderFailedText});
    return fail(kBackupFolderFailedText);
  }
  TestPause();  // the journal is not sealed yet
  const JournalWriteResult kept = backups.Seal(plan);
  if (kept.status != JournalWriteStatus::Sealed) {
    if (backups.EndingBegun()) return 0;  // a cancel is ending the process
    return fail(SealFailureText(state, kept));
  }
  TestPause();           // sealed, not handed over
  plan = JournalPlan{};  // the store keeps what the hand-over needs of it
  ReturnFreedMemory();   // the plan's, the report's and the journal's tables
  state.progress.SetBackedUp(backups.BackedUpFiles());

  // Step 4: download the missing pieces, hand the window over to the monitor.
  state.progress.EnterPhase(ui::Phase::Download);
  statusText.SetText(kStepTexts[3]);
  // Links become files and read-only bits go only here, under the backup store's lock,
  // so that an ending either sees the download handed over or keeps it from starting.
  const HandOverOutcome handed = backups.HandOver(state.readOnlyFiles, [&] {
    engine.BeginDownload();
    // A pause the user asked for while the step ran holds.
    if (!GetRepairConfig().paused.load()) engine.ResumeTorrent();
  });
  switch (handed.kind) {
    case HandOverOutcome::Kind::Refused:
      return 0;  // an ending has begun
    case HandOverOutcome::Kind::Failed:
      state.NoteFailure({ui::FailureKind::Backup, BackupFailedText(handed.failedPath)});
      return fail(BackupFailedText(handed.failedPath));
    case HandOverOutcome::Kind::HandedOver:
      break;
  }
  if (SuspendedThread* monitor = state.monitorThread.load()) monitor->Resume();
  return 0;
}

}  // namespace mendwell
