// One refresh pass of the main window, and the rules it writes the controls and pages
// by. The rules take plain figures, so they work without a torrent.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/EngineSnapshot.h"
#include "engine/FileEntry.h"
#include "engine/TorrentCatalog.h"
#include "repair/RepairState.h"
#include "repair/RepairTexts.h"
#include "ui/Controls.h"
#include "ui/RepairProgress.h"

namespace mendwell {

// The file page's rows of one pass: the files (full paths and sizes), the catalog index
// each row shows (kNoFile: the row is left alone), and each file's progress (catalog order).
struct FilePageFigures {
  static constexpr uint32_t kNoFile = UINT32_MAX;
  std::shared_ptr<const TorrentCatalog> catalog;
  std::vector<uint32_t> order;
  std::vector<float> progress;
};
// The same rows from a file list: the entry of index i on row i.
FilePageFigures FilePageFiguresOf(const FileList& files);

// Everything one pass reads from the engine, taken from one snapshot.
struct PassFigures {
  KeyedRows torrentRows;
  KeyedRows downloadRows;
  AlertLog logRows;
  FilePageFigures files;
  std::string state;
  float progress = 0;
  StatusSummary summary;
  ui::TransferFigures transfer;               // as the typed view takes them
  std::optional<TorrentFileError> fileError;  // a file the download could not write
  std::vector<SourceFault> faults;            // sources that sent damaged data since the last pass
};

// Progress bar position: progress x 10000, truncated; 0 for a progress that is not a
// number, kept within 0 .. 10000.
int ProgressPosition(float progress);
// Whole percent: the position divided by 100.
int Percentage(float progress);
// The status line while downloading, e.g. "下载：12.5KB/S\t上传：3KB/S\t120/800MB
// [15%]\t剩余时间：928.4分钟".
std::string DownloadLine(const StatusSummary& summary, float progress);
// Title of the minimised window: caption, a blank, the percent and "%".
std::string MinimizedTitle(const std::string& caption, float progress);
// Sort word of GetFileList for the file page's sort column and its direction.
uint32_t FileSortWord(int sortColumn, uint8_t direction);

// Torrent and download pages: row i carries the i-th label (inserted when the row's
// label differs) and its value.
void WriteKeyedRows(ui::ListView& list, const KeyedRows& rows);
// File page: rows are inserted only into an empty page, otherwise only rewritten; a row
// that shows the same file at the same progress already is passed over.
void WriteFileRows(ui::ListView& list, const FilePageFigures& files, const std::string& state);
void WriteFileRows(ui::ListView& list, const FileList& files, const std::string& state);
// Log page: every line is inserted at the top, in key order.
void WriteLogRows(ui::ListView& list, const AlertLog& lines);

// Asks the engine for the figures of one pass.
PassFigures GatherPassFigures(RepairState& state);
// The transfer figures of the typed view from a snapshot (pause and sources left out).
ui::TransferFigures TransferOf(const EngineSnapshot& snapshot, const StatusSummary& summary);
// Writes one pass's figures into the window; the first "seeding" after the hand-over
// runs step 5. May end the process.
void ApplyPass(RepairState& state, const PassFigures& figures);
// Step 5: pause, integrate, then resume on success or restore and end with -1.
void RunIntegrationStep(RepairState& state);
// Follows the sources of the download: waiting for one shows in the caption and once on
// the log page; while none is connected the trackers are asked again now and then.
void WatchSources(RepairState& state, bool starved);
// A file the download could not write: the reason on the log page and in a message,
// then the restore, as a cancel with 是 would, and the end with -1.
void EndOnFileError(RepairState& state, const TorrentFileError& error);
// Sources that sent damaged data: each on the log page and in the typed view; once the
// download cannot progress (BadDataWatch), the repair ends with its message, the restore
// and -1.
void WatchBadData(RepairState& state, const std::vector<SourceFault>& faults, int64_t bytesDone,
                  bool paused);
// One refresh pass with its error guard: an error shows its text, restores the
// backups and ends the process with -1.
void RefreshProgress(RepairState& state);

}  // namespace mendwell
