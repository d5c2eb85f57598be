// One file of the torrent and the sorted file list built from them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace mendwell {

struct FileEntry {
  std::string path;    // full local path: exeDir + separator + path inside the torrent
  int64_t size = 0;    // length in the metainfo
  int64_t offset = 0;  // position of the first byte within the torrent's data
  float progress = 0;  // 0.0 .. 1.0, the library's per-file progress
};

// Index 0, 1, 2, ... in delivery order.
using FileList = std::map<int32_t, FileEntry>;

// Bits of the sort word of GetFileList.
enum SortWord : uint32_t {
  sortByPath = 0x1,
  sortBySize = 0x10,
  sortByTorrentOrder = 0x100,
  sortByProgress = 0x1000,
  sortAscending = 0x10000,
  sortDescending = 0x100000,
};

// Label and value rows of the torrent and download pages, in display order.
using KeyedRows = std::vector<std::pair<std::string, std::string>>;

// The alert log of one TakeAlertLog call: at most one entry, key kAlertLogKey.
using AlertLog = std::map<std::string, std::string>;
inline constexpr const char* kAlertLogKey = "2008-05-13";

// Figures of the status line.
struct StatusSummary {
  float downloadSpeed = 0;  // bytes per second
  float uploadSpeed = 0;
  int64_t totalDone = 0;
  int64_t totalSize = 0;
  float remainingMinutes = 0;
  bool sourceConnected = true;  // a source feeds the download (a seed, or pieces arriving)
  // Whether a time left can be given: something arrives from a connected source.
  bool RemainingKnown() const { return sourceConnected && downloadSpeed > 0; }
};

// The time left when none can be given (no source, nothing arriving).
inline constexpr const char* kUnknownTimeLeft = "-";

}  // namespace mendwell
