#include "app/CMendwellDlg.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "config/DownloadTorrentFile.h"
#include "config/RepairConfig.h"
#include "fs/FileHelpers.h"
#include "fs/InstallLock.h"
#include "repair/BackupStore.h"
#include "repair/ProgressMonitor.h"
#include "repair/RefreshProgress.h"
#include "repair/RepairWorker.h"

namespace mendwell {

std::string DownloadFailureReason(const std::string& url, const std::string& reason) {
  return "从" + url + "下载.torrent文件失败：" + reason;
}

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
    : RepairState(frontend), threads(std::make_unique<Threads>()) {}

CMendwellDlg::~CMendwellDlg() {
  ending.store(true);  // a download under way stops within a second
  if (threads->startUp.joinable()) threads->startUp.join();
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
      ShowFailure(error.what());
      frontend.EndProcess(-1);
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

void CMendwellDlg::ReportReason(const std::string& line) {
  LogLine(line);
  frontend.ReportReason(line);
}

bool CMendwellDlg::OnInitDialog() {
  ui::StaticText& statusText = controls.statusText;
  controls.window.Resize(kWindowWidth, kCollapsedHeight);
  SetupInfoTabs();
  controls.progressBar.SetRange(0, kProgressScale);

  RepairConfig& config = GetRepairConfig();
  const std::string metainfoPath = config.exeDir + kSeparator + config.torrentSavename;
  auto fail = [&](const char* text) {
    statusText.SetText(text);
    ShowFailure(text);
    frontend.EndProcess(-1);
  };

  // One repair per installation: a second one ends before it touches anything.
  if (LockInstallation(engine.InstallDir()) == InstallLockResult::Taken) fail(kAlreadyRunning);

  // A confirmed cancel (ending) stops the download within a second and the start-up
  // short of the repair; the cancel command ends the process.
  const DownloadResult download = FetchTorrentFile(
      config.torrentURL, metainfoPath, DownloadLimits{}, [this] { return ending.load(); });
  if (ending.load()) return false;
  if (!download.ok) {
    ReportReason(DownloadFailureReason(config.torrentURL, download.reason));
    fail(kTorrentDownloadFailed);
  }
  statusText.SetText(kTorrentDownloaded);
  if (!CanOpenFile(metainfoPath)) fail(kTorrentMissing);
  if (!engine.InitEnvironment()) fail(kEnvironmentFailed);
  statusText.SetText(kEnvironmentReady);
  statusText.SetText(kCheckStarting);
  if (ending.load()) return false;
  // A metainfo the engine cannot load would leave the check waiting for ever.
  if (!engine.AddTorrent(metainfoPath)) fail(kTorrentMissing);
  engine.PauseTorrent();
  DeleteFileAt(metainfoPath);
  if (ending.load()) return false;

  // Both threads exist before the worker runs: it resumes the monitor at the end of step 4.
  threads->worker = std::make_unique<SuspendedThread>([this] { RepairWorker(*this); });
  threads->monitor = std::make_unique<SuspendedThread>([this] { ProgressMonitor(*this); });
  monitorThread.store(threads->monitor.get());
  threads->worker->Resume();
  return true;
}

void CMendwellDlg::SetupInfoTabs() {
  for (int tab = 0; tab < 4; ++tab) {
    controls.infoTabs.InsertItem(tab, kTabTexts[tab]);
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
  const bool collapsed = detailsCollapsed.load();
  detailsCollapsed.store(!collapsed);
  controls.window.Resize(kWindowWidth, collapsed ? kExpandedHeight : kCollapsedHeight);
}

void CMendwellDlg::OnPauseResume() {
  RepairConfig& config = GetRepairConfig();
  if (config.paused.load()) {
    controls.pauseButton.SetText(kPauseText);
    config.paused.store(false);
    if (!ending.load()) engine.ResumeTorrent();
  } else {
    controls.pauseButton.SetText(kResumeText);
    config.paused.store(true);
    engine.PauseTorrent();
  }
}

void CMendwellDlg::OnCancelRepair() {
  if (!Ask(ui::MessageKind::ConfirmExit)) return;
  ending.store(true);
  WaitForStartUp();  // nothing of the start-up runs beside the end
  engine.PauseTorrent();
  // Decided from facts, not from the last refresh's state: the leave the success text asks
  // for ends with 0; before the worker resumed the download nothing was written, so the
  // backups go without a question; after it, the restore question is always asked. A pass
  // in flight ends first: the success its text shows is then also the progress's phase.
  { std::lock_guard pass(passMutex); }
  if (progress.CurrentPhase() == ui::Phase::Succeeded) {
    backups.SettleBackups(BackupFate::Clear);
    StopAndExit(0);
  }
  EndRepair(ui::Phase::Cancelled);
  if (!backups.DownloadResumed()) {
    backups.SettleBackups(BackupFate::Clear);
    StopAndExit();
  }
  if (Ask(ui::MessageKind::AskRestore)) {
    if (!backups.SettleBackups(BackupFate::Restore)) ShowFailure(kRestoreFailedText);
  } else {
    backups.SettleBackups(BackupFate::Keep);
  }
  StopAndExit();
}

void CMendwellDlg::OnColumnClickFileList(int column) {
  controls.fileInfoPage.OnColumnClickFileList(column);
}

void CMendwellDlg::OnMinimize(bool isMinimized) { minimized.store(isMinimized); }

}  // namespace mendwell
