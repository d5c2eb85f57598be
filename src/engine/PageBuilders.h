// The texts of the torrent and download pages and the figures of the status
// line, computed from plain figures so that they can be built without a torrent.
#pragma once

#include <cstdint>
#include <string>

#include "engine/EngineSnapshot.h"
#include "engine/FileEntry.h"
#include "ui/RepairProgress.h"

#include <optional>

namespace mendwell {

struct TorrentPageFigures {
  std::string savePath;
  int fileCount = 0;
  std::string creator;
  int32_t pieceLength = 0;
  std::string name;
  std::string comment;
  int64_t totalSize = 0;
};

// The download page's figures: the transfer as every front end shows it, and what only
// this page shows (the tracker, the state, the caps).
struct DownloadPageFigures {
  ui::TransferFigures transfer;
  std::string currentTracker;
  ui::RateLimits rateLimits;  // shown beside the rates when set
  std::string stateName;  // the engine's name; the row adds "（已暂停）" while the user paused
};

// Rows in display order, every value ending in "\r\n".
KeyedRows TorrentInfoRows(const TorrentPageFigures& figures);
KeyedRows DownloadInfoRows(const DownloadPageFigures& figures);
StatusSummary MakeStatusSummary(float downloadSpeed, float uploadSpeed, int64_t totalDone,
                                int64_t totalSize);

// The figures of the pages and the status line from one snapshot; the download page's
// transfer figures as the repair shows them (repair/transfer/TransferModel.h).
TorrentPageFigures TorrentFiguresOf(const EngineSnapshot& snapshot, const std::string& savePath);
DownloadPageFigures DownloadFiguresOf(const EngineSnapshot& snapshot,
                                      const ui::TransferFigures& transfer);
// The library's own figures for the status line and the transfer, as they stand: the
// repair's rules for what a player sees start from these (repair/transfer/TransferModel.h).
StatusSummary SummaryOf(const EngineSnapshot& snapshot);
ui::TransferFigures RawTransferOf(const EngineSnapshot& snapshot);
// The time left as the window writes it: "12.3分钟" from a minute on, whole seconds
// rounded up below ("45秒"; "1秒" for the last bytes, "0秒" only with none missing), or "-"
// when none can be given.
std::string TimeLeftText(const std::optional<float>& minutes);

}  // namespace mendwell
