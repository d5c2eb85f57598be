// One file of the torrent and the sorted file list built from them.
#pragma once

#include <chrono>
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

// One logged alert: when the library posted it, and its text.
struct AlertLine {
  std::chrono::system_clock::time_point at;
  std::string text;
  bool operator==(const AlertLine&) const = default;
};
// The alerts of one TakeAlertLog call, oldest first.
using AlertLog = std::vector<AlertLine>;

// Figures of the status line.
struct StatusSummary {
  float downloadSpeed = 0;  // bytes per second
  float uploadSpeed = 0;
  int64_t totalDone = 0;
  int64_t totalSize = 0;
  float remainingMinutes = 0;
};

// A figure the window cannot give: no time left (nothing arriving steadily), a
// distribution the library does not know.
inline constexpr const char* kUnknownFigure = "-";

}  // namespace mendwell
