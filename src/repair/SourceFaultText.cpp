/*
 * Builds one log line per fault: a dropped source is named alone, any other kind leads with the
 * piece number.
 */
#include "repair/SourceFaultText.h"

namespace mendwell {

std::string SourceFaultLogText(const SourceFault& fault) {
  const std::string source = fault.source.empty() ? std::string("未知") : fault.source;
  if (fault.kind == SourceFault::Kind::SourceDropped)
    return "下载源" + source + "发送的数据已损坏，已断开";
  return "区块" + std::to_string(fault.piece) + "校验失败，数据来源：" + source;
}

}  // namespace mendwell
