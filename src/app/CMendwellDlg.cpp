#include "app/CMendwellDlg.h"

#include <condition_variable>
#include <ctime>
#include <exception>
#include <mutex>
#include <thread>

#include "config/DownloadTorrentFile.h"
#include "config/RepairConfig.h"
#include "fs/FileHelpers.h"
#include "repair/BackupStore.h"
#include "repair/ProgressMonitor.h"
#include "repair/RefreshProgress.h"
#include "repair/RepairWorker.h"

namespace mendwell {

namespace {

constexpr const char* kTorrentDownloadFailed = "连接BT服务器下载.torrent文件失败！\r\n";
constexpr const char* kTorrentDownloaded = "连接BT服务器下载.torrent文件成功！\r\n";
constexpr const char* kTorrentMissing = "Torrent文件不存在。\r\n";
constexpr const char* kEnvironmentFailed = "初始化BT运行环境失败!\r\n";
constexpr const char* kEnvironmentReady = "初始化BT运行环境成功!\r\n";
constexpr const char* kCheckStarting = "开始检测文件完整性......\r\n";
constexpr const char* kConfirmExit = "您确定退出修复吗？";
constexpr const char* kAskRestore = "下载还未完成，您希望恢复修复前的状态吗？";
constexpr const char* kPauseText = "暂停修复";
constexpr const char* kResumeText = "恢复修复";

}  // namespace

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
      Message(error.what(), ui::MessageButtons::Ok, false);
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
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char time[32] = {};
  std::strftime(time, sizeof time, "%Y-%m-%d %H:%M:%S", &local);
  msgInfoPage.listCtrl.Update([&](std::vector<ui::ListRow>& rows) {
    rows.insert(rows.begin(), ui::ListRow{{time, line}, 0});
  });
  frontend.ReportReason(line);
}

bool CMendwellDlg::OnInitDialog() {
  window.Resize(kWindowWidth, kCollapsedHeight);
  SetupInfoTabs();
  progressBar.SetRange(0, kProgressScale);

  RepairConfig& config = GetRepairConfig();
  const std::string metainfoPath = config.exeDir + kSeparator + config.torrentSavename;
  auto fail = [&](const char* text) {
    statusText.SetText(text);
    Message(text, ui::MessageButtons::Ok, false);
    frontend.EndProcess(-1);
  };

  // A confirmed cancel (ending) stops the download within a second and the start-up
  // short of the repair; the cancel command ends the process.
  const DownloadResult download = FetchTorrentFile(
      config.torrentURL, metainfoPath, DownloadLimits{}, [this] { return ending.load(); });
  if (ending.load()) return false;
  if (!download.ok) {
    ReportReason("metainfo download from " + config.torrentURL + " failed: " + download.reason);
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

  threads->worker = std::make_unique<SuspendedThread>([this] { RepairWorker(*this); });
  threads->worker->Resume();
  threads->monitor = std::make_unique<SuspendedThread>([this] { ProgressMonitor(*this); });
  monitorThread.store(threads->monitor.get());
  return true;
}

void CMendwellDlg::SetupInfoTabs() {
  infoTabs.InsertItem(0, "种子信息");
  infoTabs.InsertItem(1, "下载信息");
  infoTabs.InsertItem(2, "文件信息");
  infoTabs.InsertItem(3, "日志信息");
  torrentInfoPage.OnInitDialog();
  downInfoPage.OnInitDialog();
  fileInfoPage.OnInitDialog();
  msgInfoPage.OnInitDialog();
  torrentInfoPage.shown.Show(true);
  downInfoPage.shown.Show(false);
  fileInfoPage.shown.Show(false);
  msgInfoPage.shown.Show(false);
  pages = {&torrentInfoPage, &downInfoPage, &fileInfoPage, &msgInfoPage};
  currentPage.store(0);
  infoTabs.SetCurSel(0);
}

void CMendwellDlg::OnTabSelChange(int selection) {
  if (selection < 0 || selection >= static_cast<int>(pages.size()) || !pages[selection]) return;
  if (ui::CInfoPage* shownPage = pages[currentPage.load()]) shownPage->shown.Show(false);
  currentPage.store(selection);
  if (infoTabs.CurSel() != selection) infoTabs.SetCurSel(selection);
  pages[selection]->shown.Show(true);
}

void CMendwellDlg::OnDetails() {
  const bool collapsed = detailsCollapsed.load();
  detailsCollapsed.store(!collapsed);
  window.Resize(kWindowWidth, collapsed ? kExpandedHeight : kCollapsedHeight);
}

void CMendwellDlg::OnPauseResume() {
  RepairConfig& config = GetRepairConfig();
  if (config.paused.load()) {
    pauseButton.SetText(kPauseText);
    config.paused.store(false);
    if (!ending.load()) engine.ResumeTorrent();
  } else {
    pauseButton.SetText(kResumeText);
    config.paused.store(true);
    engine.PauseTorrent();
  }
}

void CMendwellDlg::OnCancelRepair() {
  if (Message(kConfirmExit, ui::MessageButtons::YesNo, true) != ui::MessageAnswer::Yes) return;
  ending.store(true);
  WaitForStartUp();  // nothing of the start-up runs beside the end
  engine.PauseTorrent();
  if (LastState() != "downloading") {
    SettleBackups(*this, BackupFate::Clear);
    // The leave the success text asks for ends with 0; every other cancel with -1.
    StopAndExit(repairSucceeded.load() ? 0 : -1);
  }
  if (Message(kAskRestore, ui::MessageButtons::YesNo, true) == ui::MessageAnswer::Yes) {
    if (!SettleBackups(*this, BackupFate::Restore))
      Message(kRestoreFailedText, ui::MessageButtons::Ok, false);
  } else {
    SettleBackups(*this, BackupFate::Keep);
  }
  StopAndExit();
}

void CMendwellDlg::OnColumnClickFileList(int column) { fileInfoPage.OnColumnClickFileList(column); }

void CMendwellDlg::OnMinimize(bool isMinimized) { minimized.store(isMinimized); }

}  // namespace mendwell
