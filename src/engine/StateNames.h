// The torrent's eight states, typed, with their engine names and Chinese captions in the
// library's order.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace mendwell {

enum class TorrentState : uint8_t {
  Queued,
  Checking,
  Connecting,
  DownloadingMetadata,
  Downloading,
  Finished,
  Seeding,
  Allocating,
};

struct StateName {
  std::string_view name;
  std::string_view caption;
};

// In the order of TorrentState.
inline constexpr std::array<StateName, 8> kStateNames{{
    {"queued", "查询"},
    {"checking", "检测中"},
    {"connecting", "连接中"},
    {"downloading metadata", "元数据下载中"},
    {"downloading", "数据下载中"},
    {"finished", "下载结束"},
    {"seeding", "做种中"},
    {"allocating", "磁盘空间分配中"},
}};

// The engine's name of a state ("seeding").
constexpr std::string_view StateNameOf(TorrentState state) {
  return kStateNames[static_cast<size_t>(state)].name;
}

}  // namespace mendwell
