// The log page's lines about sources that sent damaged data.
#pragma once

#include <string>

#include "engine/SourceFault.h"

namespace mendwell {

// "区块12校验失败，数据来源：127.0.0.1:6881" or, for a dropped source,
// "下载源127.0.0.1:6881发送的数据已损坏，已断开"; an unknown source is "未知".
std::string SourceFaultLogText(const SourceFault& fault);

}  // namespace mendwell
