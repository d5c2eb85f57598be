// The rules a refresh pass writes the window by: figures in, texts and rows out. They take
// plain figures, so they work without a torrent; the pass that gathers the figures and
// applies them is in RefreshPass.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/FileEntry.h"
#include "engine/TorrentCatalog.h"
#include "ui/Controls.h"
#include "ui/RepairProgress.h"

namespace mendwell {

// Progress bar position: progress x 10000, truncated; 0 for a progress that is not a
// number, kept within 0 .. 10000.
int ProgressPosition(float progress);
// Whole percent: the position divided by 100.
int Percentage(float progress);
// The status line while downloading, e.g. "下载：12.5KB/S\t上传：3KB/S\t120/800MB
// [15%]\t剩余时间：928.4分钟", from the transfer as every front end shows it (the time left
// as TimeLeftText writes it).
std::string DownloadLine(const ui::TransferFigures& transfer, float progress);
// Title of the minimised window: caption, a blank, the percent and "%".
std::string MinimizedTitle(const std::string& caption, float progress);
// Sort word of GetFileList for the file page's sort column and its direction.
uint32_t FileSortWord(int sortColumn, uint8_t direction);
// The pieces a file's bytes lie in; 0 for an empty file or an unknown piece length.
int64_t PiecesSpanned(int64_t offset, int64_t size, int64_t pieceLength);

// The file page's rows of one pass: the files (full paths and sizes), the catalog index
// each row shows (kNoFile: the row is left alone), and each file's progress (catalog order).
struct FilePageFigures {
  static constexpr uint32_t kNoFile = UINT32_MAX;
  std::shared_ptr<const TorrentCatalog> catalog;
  std::vector<uint32_t> order;
  std::vector<float> progress;
};
// The same rows from a file list: the entry of index i on row i, pieces of pieceLength.
FilePageFigures FilePageFiguresOf(const FileList& files, int32_t pieceLength = 0);

// Torrent and download pages: row i carries the i-th label (inserted when the row's
// label differs) and its value.
void WriteKeyedRows(ui::ListView& list, const KeyedRows& rows);
// File page: rows are inserted only into an empty page, otherwise only rewritten; a row
// that shows the same file at the same progress already is passed over. The piece column
// shows the pieces the file spans.
void WriteFileRows(ui::ListView& list, const FilePageFigures& files, const std::string& state);
void WriteFileRows(ui::ListView& list, const FileList& files, const std::string& state);

}  // namespace mendwell
