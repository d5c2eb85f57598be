// Every figure of the torrent at one moment: taken with one status and one file-progress
// request, so that all pages of one refresh pass agree with each other.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "engine/StateNames.h"
#include "engine/TorrentCatalog.h"
#include "ui/RateLimits.h"

namespace mendwell {

// A file the library could not read or write during the download.
struct TorrentFileError {
  std::string relativePath;    // empty when the library names no file
  std::error_code error = {};  // empty when it is no system error (FileError.h sorts it)
  std::string message;         // the library's text of the error
};

struct EngineSnapshot {
  bool live = false;  // a torrent is loaded (before the add, after the stop: false)
  std::shared_ptr<const TorrentCatalog> catalog;
  TorrentState state = TorrentState::Finished;  // also the answer without a torrent
  bool checkOver = false;         // the state can only follow the end of the file check
  std::vector<int64_t> fileDone;  // catalog order: bytes present and verified
  int64_t totalDone = 0;
  float downloadRate = 0;  // bytes per second, payload and protocol
  float payloadRate = 0;   // bytes per second of pieces alone
  float uploadRate = 0;
  int64_t totalDownload = 0;  // since the library last resumed the torrent
  int64_t totalUpload = 0;
  // Pieces' bytes received and sent since the library last resumed the torrent: they start
  // again at every resume (its all-time counters only move once a second).
  int64_t payloadDownloaded = 0;
  int64_t payloadUploaded = 0;
  int64_t failedBytes = 0;
  int numPeers = 0;  // connected peers, web seeds included
  int numSeeds = 0;
  int numConnections = 0;  // connections the engine holds, half-open ones included
  // 分发数量: copies the connected peers hold, this client's own pieces left out; below 0
  // while unknown (before the library has the torrent)
  float distributedCopies = 0;
  std::string currentTracker;
  std::optional<TorrentFileError> fileError;  // the first one, once seen
  ui::RateLimits rateLimits;                  // the session's caps

  std::string_view StateName() const { return StateNameOf(state); }
  int64_t TotalSize() const { return catalog ? catalog->totalSize : 0; }
  // Done over total; 0 when there is nothing (the quotient is undefined).
  float Progress() const;
};

}  // namespace mendwell
