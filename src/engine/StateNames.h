// The eight torrent state names and their Chinese captions, in the library's order.
#pragma once

#include <array>
#include <string_view>

namespace mendwell {

struct StateName {
  std::string_view name;
  std::string_view caption;
};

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

}  // namespace mendwell
