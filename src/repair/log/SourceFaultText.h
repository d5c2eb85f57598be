// The log page's lines about the download's sources: those that connect and go, and those
// that sent damaged data.
#pragma once

#include <string>

#include "engine/SourceEvent.h"
#include "engine/SourceFault.h"
#include "engine/TorrentCatalog.h"

namespace mendwell {

// "文件data/a.pak的数据（区块12）校验失败，数据来源：127.0.0.1:6881", the files the piece lies in
// named from the catalog (none: "区块12校验失败，..."), or, for a dropped source,
// "下载源127.0.0.1:6881发送的数据已损坏，已断开"; an unknown source is "未知".
std::string SourceFaultLogText(const SourceFault& fault, const TorrentCatalog* catalog = nullptr);
// "已连接下载源127.0.0.1:6881 (client)", "下载源127.0.0.1:6881 (client)已断开", or for a web seed
// the library gave up on "下载源http://host/files/不可用（404 Not Found）".
std::string SourceEventLogText(const SourceEvent& event);

}  // namespace mendwell
