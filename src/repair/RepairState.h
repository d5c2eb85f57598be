// The shared state of one repair: the engine, the window's control models, the
// information pages and the repair data. The main dialog is this state plus its
// start-up and commands; the worker and the monitor receive it.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/FileEntry.h"
#include "engine/TorrentEngine.h"
#include "repair/SuspendedThread.h"
#include "ui/Controls.h"
#include "ui/Frontend.h"
#include "ui/InfoPages.h"

namespace mendwell {

// The title of the main window and the caption of every message box.
inline constexpr const char* kWindowTitle = "Quillon游戏客户端文件修复工具(V1.00)";
// Window sizes in pixels: collapsed (no pages) and expanded.
inline constexpr int kWindowWidth = 662;
inline constexpr int kCollapsedHeight = 172;
inline constexpr int kExpandedHeight = 535;
// Range of the progress bar: 0 .. kProgressScale.
inline constexpr int kProgressScale = 10000;
// The thread message that ends the monitor loop (WM_USER + 100).
inline constexpr int kMonitorStopMessage = 0x400 + 100;
// The longest wait for the library session's end before the process exits.
inline constexpr std::chrono::milliseconds kEndWait{1000};

class RepairState {
 public:
  explicit RepairState(ui::Frontend& frontend);
  virtual ~RepairState();

  // Pause, stop the torrent, let the session end (at most kEndWait), end the process with
  // exitCode: -1 for every failure and cancel, 0 only for the leave after a successful repair.
  [[noreturn]] void StopAndExit(int exitCode = -1);
  // A message box with the window title as caption.
  ui::MessageAnswer Message(const std::string& text, ui::MessageButtons buttons, bool owned);

  std::string LastState() const;
  void SetLastState(std::string state);
  // The caption of a state name; empty for a name that is not one of the eight.
  std::string StateLabel(const std::string& state) const;

  ui::Frontend& frontend;
  TorrentEngine engine;
  // The eight state names and their captions.
  const std::map<std::string, std::string> stateLabels;

  // Repair data. backupMutex serialises the backup map, the backup copies, the
  // restore and every clean-up of the backup folder.
  std::vector<std::string> localFileList;  // worker only
  FileList repairFileList;                 // written in step 3, read in step 5
  std::mutex backupMutex;
  std::string backupFolderPath;  // guarded by backupMutex
  // Backup path relative to the backup folder (the file's path relative to the
  // installation) -> the installed file it was copied from.
  std::map<std::string, std::string> backupMap;  // guarded by backupMutex
  // Guarded by backupMutex: an end of the process has restored, cleared or kept the
  // backups; from then on nothing copies into, restores from or clears the folder.
  bool backupsSettled = false;
  // Set once the process is on its way out (a confirmed cancel, a failure): no
  // further backups, no resume of the download, no integration.
  std::atomic<bool> ending{false};
  // Free bytes for the backup check; the file system's figure unless a test sets it.
  std::function<uint64_t(const std::string& folder)> freeSpaceQuery;

  // Controls of the main window (ids of the dialog template in comments).
  ui::WindowModel window;
  ui::StaticText stateCaption;                      // 1003
  ui::ProgressBar progressBar;                      // 1002
  ui::PushButton pauseButton{"暂停修复", false};    // 1005
  ui::PushButton cancelButton{"取消修复", true};    // 2
  ui::PushButton detailsButton{" 详细信息", true};  // 1007
  ui::StaticText statusText;                        // 1006
  ui::TabControl infoTabs;                          // 1008
  ui::CDialogTorrentInfo torrentInfoPage;
  ui::CDialogFileInfo fileInfoPage;
  ui::CDialogDownInfo downInfoPage;
  ui::CDialogMsgInfo msgInfoPage;
  std::array<ui::CInfoPage*, 4> pages{};
  std::atomic<int> currentPage{0};

  std::atomic<bool> minimized{false};
  std::atomic<bool> integrationStarted{false};
  // Set by the refresh where it shows the success text: the repair is done, and the
  // cancel command that follows ends with 0.
  std::atomic<bool> repairSucceeded{false};
  // Set by the worker once it has taken the file list and resumed the download;
  // the integration waits for it.
  std::atomic<bool> handedOver{false};

  // The monitor thread (resumed by the worker at the end of step 4), its loop flag
  // and its message queue.
  std::atomic<SuspendedThread*> monitorThread{nullptr};
  std::atomic<bool> monitorRunning{true};
  ThreadMessageQueue monitorQueue;

 private:
  mutable std::mutex lastStateMutex;
  std::string lastState;
};

}  // namespace mendwell
