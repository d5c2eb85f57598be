// The shared state of one repair, in parts that own their data: the engine, the window's
// controls, the progress as data, the backup store with its lock, and the repair data.
// The main dialog is this state plus its start-up and commands; the worker and the
// monitor receive it.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/FileEntry.h"
#include "engine/TorrentEngine.h"
#include "repair/RepairTexts.h"
#include "repair/backups/BackupStore.h"
#include "repair/log/RepairLog.h"
#include "repair/process/SuspendedThread.h"
#include "repair/transfer/BadDataWatch.h"
#include "repair/transfer/SourceWatch.h"
#include "repair/transfer/TransferModel.h"
#include "ui/Controls.h"
#include "ui/Frontend.h"
#include "ui/InfoPages.h"
#include "ui/RepairProgress.h"
#include "ui/WindowControls.h"

namespace mendwell {

// The thread message that ends the monitor loop (WM_USER + 100).
inline constexpr int kMonitorStopMessage = 0x400 + 100;
// The longest wait for the library session's end before the process exits.
inline constexpr std::chrono::milliseconds kEndWait{1000};

class RepairState {
 public:
  explicit RepairState(ui::Frontend& frontend);
  virtual ~RepairState();

  // Pause, stop the torrent, let the session end (at most kEndWait), end the process with
  // exitCode: -1 for every failure and cancel, 0 only for the leave after a successful
  // repair and the monitor's stop. The last step of every ending (RepairEnding.h).
  [[noreturn]] void StopAndExit(int exitCode = -1);
  // Ends the process through the front end, the one-line summary last on the log page
  // (unless it stands there already for the final phase).
  [[noreturn]] void EndProcess(int exitCode);
  // Moves the progress to a final phase (once; a failure after the success still counts).
  // The success puts the one-line summary on the log page at once: the process goes on
  // until the user leaves; every other end puts it there as the process ends.
  void EndRepair(ui::Phase phase);
  // Why the repair failed, as data (the first reason counts); before its message box, so
  // that every record of the failure carries it.
  void NoteFailure(const ui::FailureReason& reason);
  // A failure's message box (OK, no owner window), the window title as caption; the
  // repair has failed. The box and its answer go to the log page.
  void ShowFailure(const std::string& text);
  // A question's box (Yes and No, owned by the main window) with its text; true for Yes.
  // The box and its answer go to the log page.
  bool Ask(ui::MessageKind question);
  // A box that tells how the repair ended (OK, owned by the main window), with its text.
  void Tell(ui::MessageKind news);

  // A line of the program's own on top of the log page, with the local time.
  void LogLine(const std::string& text);
  // Several at once, in order (the page is edited once for all of them).
  void LogLines(const std::vector<std::string>& texts);
  // Why something failed, beyond its message box: on the log page and to the front end.
  void ReportReason(const std::string& line);

  std::string LastState() const;
  void SetLastState(std::string state);
  // The caption of a state name; empty for a name that is not one of the eight.
  std::string StateLabel(const std::string& state) const;

  ui::Frontend& frontend;
  TorrentEngine engine;
  // The eight state names and their captions.
  const std::map<std::string, std::string> stateLabels;

  // The window's controls and pages, and the repair's progress as data.
  ui::WindowControls controls;
  ui::RepairProgress progress;
  // The log page: the repair's own lines and the library's alerts.
  RepairLog log{controls.msgInfoPage.listCtrl};

  // The backup folder and its undo journal, with their own lock, and the repair's life
  // cycle: every ending asks it what has been done to the installation.
  BackupStore backups{engine};

  // Step 1's listing of the local files, begun by the start-up so that it runs while the
  // metainfo is fetched and loaded; the worker takes it in step 1 (or lists then, when
  // nothing began it). Declared after the engine: it is waited for before the engine goes.
  std::future<LocalFiles> localFiles;
  // Repair data: the worker writes it, the monitor reads it after the hand-over.
  std::vector<std::string> readOnlyFiles;  // worker only: read-only files of step 1
  // Written in step 3, read in step 5: the files and the lengths they must have.
  std::shared_ptr<const TorrentCatalog> repairFiles;
  std::vector<uint32_t> damagedFiles;  // step 3: catalog indices of the damaged files
  // Free bytes for the backup check; the file system's figure unless a test sets it.
  std::function<uint64_t(const std::string& folder)> freeSpaceQuery;

  // What the refresh passes remember from one pass to the next; one pass at a time runs.
  struct PassMemory {
    SourceWatch sources;
    BadDataWatch badData;
    TransferModel transfer;
    bool seedingErrorLogged = false;  // a file error while seeding is said once
    // Per damaged file (as damagedFiles): 0 not right yet, 1 said repaired, 2 right at the
    // hand-over already (too long only), said with the success.
    std::vector<uint8_t> repairedSaid;
  } passMemory;

  std::atomic<bool> minimized{false};
  // The monitor thread (resumed by the worker at the end of step 4), its loop flag
  // and its message queue.
  std::atomic<SuspendedThread*> monitorThread{nullptr};
  std::atomic<bool> monitorRunning{true};
  ThreadMessageQueue monitorQueue;

 private:
  // Shows the box and puts it with its answer on the log page.
  ui::MessageAnswer ShowAndLog(const ui::MessageBox& box);

  mutable std::mutex lastStateMutex;
  std::string lastState;
  // The final phase whose summary stands on the log page; kPhaseCount for none yet.
  std::atomic<size_t> summaryLoggedFor{ui::kPhaseCount};
};

}  // namespace mendwell
