// The texts of the torrent and download pages and the figures of the status
// line, computed from plain figures so that they can be built without a torrent.
#pragma once

#include <cstdint>
#include <string>

#include "engine/EngineSnapshot.h"
#include "engine/FileEntry.h"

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

struct DownloadPageFigures {
  float distributedCopies = 0;
  std::string currentTracker;
  int64_t totalUpload = 0;
  float uploadRate = 0;  // bytes per second
  float downloadRate = 0;
  RateLimits rateLimits;  // shown beside the rates when set
  int64_t totalSize = 0;
  int64_t totalDone = 0;
  int64_t failedBytes = 0;
  int64_t totalDownload = 0;
  int peerCount = 0;
  int seedCount = 0;
  std::string stateName;
};

// Rows in display order, every value ending in "\r\n".
KeyedRows TorrentInfoRows(const TorrentPageFigures& figures);
KeyedRows DownloadInfoRows(const DownloadPageFigures& figures);
StatusSummary MakeStatusSummary(float downloadSpeed, float uploadSpeed, int64_t totalDone,
                                int64_t totalSize);

// The figures of the pages and the status line from one snapshot.
TorrentPageFigures TorrentFiguresOf(const EngineSnapshot& snapshot, const std::string& savePath);
DownloadPageFigures DownloadFiguresOf(const EngineSnapshot& snapshot);
StatusSummary SummaryOf(const EngineSnapshot& snapshot);

}  // namespace mendwell
