#include "app/CMendwellDlg.h"

#include <condition_variable>
#include <exception>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/SupportLogHeader.h"
#include "config/DownloadTorrentFile.h"
#include "config/RepairConfig.h"
#include "engine/LoopbackHook.h"
#include "fs/FileHelpers.h"
#include "fs/InstallLock.h"
#include "repair/ReasonTexts.h"
#include "repair/RepairState.h"
#include "repair/RepairWorker.h"
#include "repair/backups/BackupStore.h"
#include "repair/ending/RepairEnding.h"
#include "repair/log/RepairLogFile.h"
#include "repair/log/SupportLogLines.h"
#include "repair/refresh/ProgressMonitor.h"
#include "repair/refresh/RefreshPass.h"

namespace mendwell {

// The two repair threads, created suspended by the start-up, and the start-up's own
// thread when a front end runs it beside its event loop.
struct CMendwellDlg::Threads {
  std::unique_ptr<SuspendedThread> worker;
  std::unique_ptr<SuspendedThread> monitor;
  std::thread startUp;
  std::mutex startUpMutex;
  std::condition_variable startUpEnded;
  bool startUpRunning = false;  // guarded by startUpMutex
};

CMendwellDlg::CMendwellDlg(ui::Frontend& frontend)
    : state(std::make_unique<RepairState>(frontend)),
      controls(state->controls),
      progress(state->progress),
      threads(std::make_unique<Threads>()) {}

CMendwellDlg::~CMendwellDlg() {
  state->backups.BeginEnding();  // a download under way stops within a second
  if (threads->startUp.joinable()) threads->startUp.join();
}

void CMendwellDlg::ApplyEnvironmentHook() {
  if (const auto hook = LoopbackHookFromEnvironment())
    ApplyLoopbackHook(*hook, state->engine.session.settings);
}

void CMendwellDlg::UseRateLimits(const ui::RateLimits& limits) {
  state->engine.SetRateLimits(limits);
}

void CMendwellDlg::BeginStartUp() {
  {
    std::lock_guard lock(threads->startUpMutex);
    threads->startUpRunning = true;
  }
  threads->startUp = std::thread([this] {
    try {
      OnInitDialog();
    } catch (const std::exception& error) {
      // The start-up catches nothing itself; an engine that rejects the metainfo lands here.
      const std::string reason = UnexpectedErrorReason(error.what());
      state->NoteFailure({ui::FailureKind::Error, reason});
      EndRepairProcess(*state, EndingCause::Failure, reason);  // unless a cancel ends it
    }
    std::lock_guard lock(threads->startUpMutex);
    threads->startUpRunning = false;
    threads->startUpEnded.notify_all();
  });
}

void CMendwellDlg::WaitForStartUp() {
  if (std::this_thread::get_id() == threads->startUp.get_id()) return;
  std::unique_lock lock(threads->startUpMutex);
  threads->startUpEnded.wait(lock, [this] { return !threads->startUpRunning; });
}

bool CMendwellDlg::OnInitDialog() {
  RepairState& repair = *state;
  TorrentEngine& engine = repair.engine;
  BackupStore& backups = repair.backups;
  ui::StaticText& statusText = controls.statusText;
  controls.window.Resize(ui::kWindowWidth, ui::kCollapsedHeight);
  SetupInfoTabs();
  controls.progressBar.SetRange(0, ui::kProgressScale);

  RepairConfig& config = GetRepairConfig();
  // Every line of the log page goes to the log file too, with its time.
  if (auto file = OpenRepairLogFile(config.exeDir, config.repairLog))
    repair.log.SetSink(
        [file](const std::vector<RepairLogFile::Line>& lines) { file->Append(lines); });
  // What a support desk asks first: the program, the system, the settings.
  for (const std::string& line : SupportLogHeader(engine.RateLimitsInUse())) repair.LogLine(line);
  repair.LogLine("修复开始：安装目录" + config.exeDir + "，种子" +
                 UrlWithoutCredentials(config.torrentURL));
  for (const std::string& warning : config.warnings) repair.LogLine(warning);
  const std::string metainfoPath = config.exeDir + kSeparator + config.torrentSavename;
  // reason: why, as data; its message is the box's text unless the site gives a better one.
  // The repair's ending shows it and ends the process; false when a cancel ends it instead.
  auto fail = [&](const char* text, ui::FailureReason reason) {
    if (reason.message.empty()) reason.message = text;
    repair.NoteFailure(reason);
    statusText.SetText(text);
    EndRepairProcess(repair, EndingCause::Failure, text);
    return false;
  };

  // One repair per installation: a second one ends before it touches anything.
  if (LockInstallation(engine.InstallDir()) == InstallLockResult::Taken)
    return fail(kAlreadyRunning, {ui::FailureKind::Locked});
  // Step 1's listing reads the installation only: it runs beside the metainfo's fetch and load.
  try {
    repair.localFiles =
        std::async(std::launch::async, [this] { return SnapshotLocalFiles(state->engine); });
  } catch (const std::system_error&) {
    // no thread for it: the worker lists the files in step 1
  }

  // A confirmed cancel (the ending begun) stops the download within a second and the
  // start-up short of the repair; the cancel command ends the process.
  const DownloadResult download =
      FetchTorrentFile(config.torrentURL, metainfoPath, DownloadLimits{},
                       [this] { return state->backups.EndingBegun(); });
  if (backups.EndingBegun()) {
    DeleteFileAt(metainfoPath);
    return false;
  }
  if (!download.ok) {
    const std::string reason = DownloadFailureReason(config.torrentURL, download);
    repair.ReportReason(reason);
    return fail(
        kTorrentDownloadFailed,
        ui::FailureReason::Fetch(reason, static_cast<int>(download.httpStatus), download.curlCode));
  }
  statusText.SetText(kTorrentDownloaded);
  if (!CanOpenFile(metainfoPath)) return fail(kTorrentMissing, {ui::FailureKind::Metainfo});
  if (!engine.InitEnvironment()) return fail(kEnvironmentFailed, {ui::FailureKind::Engine});
  statusText.SetText(kEnvironmentReady);
  statusText.SetText(kCheckStarting);
  if (backups.EndingBegun()) {
    DeleteFileAt(metainfoPath);
    return false;
  }
  // A metainfo the engine cannot load would leave the check waiting for ever; one the
  // repair cannot honour is refused before anything is written, and leaves nothing behind.
  MetainfoRefusal refusal;
  const bool added = engine.AddTorrent(metainfoPath, &refusal);
  DeleteFileAt(metainfoPath);
  if (!added) {
    const std::string reason = MetainfoRefusalReason(config.torrentURL, refusal);
    repair.ReportReason(reason);
    return fail(kTorrentMissing, {ui::FailureKind::Metainfo, reason});
  }
  engine.PauseTorrent();
  const ui::MetainfoFacts metainfo{engine.session.GetTorrentName(), engine.session.GetInfoHash(),
                                   engine.session.GetFileCount(), engine.session.GetTotalSize(),
                                   engine.session.GetPieceLength()};
  repair.progress.SetMetainfo(metainfo);
  repair.LogLine(MetainfoLine(metainfo));
  if (backups.EndingBegun()) return false;

  // Both threads exist before the worker runs: it resumes the monitor at the end of step 4.
  threads->worker = std::make_unique<SuspendedThread>([this] { RepairWorker(*state); });
  threads->monitor = std::make_unique<SuspendedThread>([this] { ProgressMonitor(*state); });
  repair.monitorThread.store(threads->monitor.get());
  threads->worker->Resume();
  return true;
}

void CMendwellDlg::SetupInfoTabs() {
  for (int tab = 0; tab < 4; ++tab) {
    controls.infoTabs.InsertItem(tab, ui::kTabTexts[tab]);
    controls.pages[tab]->OnInitDialog();
    controls.pages[tab]->shown.Show(tab == 0);
  }
  controls.currentPage.store(0);
  controls.infoTabs.SetCurSel(0);
}

void CMendwellDlg::OnTabSelChange(int selection) {
  const auto& pages = controls.pages;
  if (selection < 0 || selection >= static_cast<int>(pages.size())) return;
  pages[controls.currentPage.load()]->shown.Show(false);
  controls.currentPage.store(selection);
  if (controls.infoTabs.CurSel() != selection) controls.infoTabs.SetCurSel(selection);
  pages[selection]->shown.Show(true);
}

void CMendwellDlg::OnDetails() {
  const bool collapsed = controls.detailsCollapsed.load();
  controls.detailsCollapsed.store(!collapsed);
  controls.window.Resize(ui::kWindowWidth, collapsed ? ui::kExpandedHeight : ui::kCollapsedHeight);
}

void CMendwellDlg::OnPauseResume() {
  RepairConfig& config = GetRepairConfig();
  if (config.paused.load()) {
    controls.pauseButton.SetText(ui::kPauseText);
    config.paused.store(false);
    if (!state->backups.EndingBegun()) state->engine.ResumeTorrent();
  } else {
    controls.pauseButton.SetText(ui::kResumeText);
    config.paused.store(true);
    state->engine.PauseTorrent();
  }
}

void CMendwellDlg::OnCancelRepair() {
  if (!state->Ask(ui::MessageKind::ConfirmExit)) return;
  // What the cancel does is decided by the life cycle once a step under way is done: before
  // the hand-over nothing changed, after the integration the repair has succeeded.
  const EndingStart start = state->backups.BeginEnding();
  if (!start.first) return;  // a failure is ending the process already
  WaitForStartUp();          // nothing of the start-up runs beside the end
  FinishEnding(*state, start, EndingCause::Cancel);
}

void CMendwellDlg::OnColumnClickFileList(int column) {
  controls.fileInfoPage.OnColumnClickFileList(column);
}

void CMendwellDlg::OnMinimize(bool isMinimized) { state->minimized.store(isMinimized); }

}  // namespace mendwell
