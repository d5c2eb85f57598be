// The messages that name a file the repair cannot use, in the program's own words:
// "读取文件X失败：<reason>" and the like, with the reason in Chinese.
#pragma once

#include <string>
#include <system_error>

#include "engine/PieceCheck.h"

namespace mendwell {

// The reason of a system error, its cause in Chinese and the system's text after it:
// "没有访问权限（Permission denied）", "磁盘空间不足（No space left on device）", ...; for none
// (no system error: something other than a file) "不是普通文件".
std::string ErrorReasonText(const std::error_code& error);
// The message for a file the check found unusable.
std::string CheckFailureText(const CheckFailure& failure);
// The log page's line for a damaged file that is right now: "文件data/a.pak已修复".
std::string FileRepairedText(const std::string& relativePath);
// The message for a file the download could not write or read.
std::string DownloadFileErrorText(const std::string& relativePath, const std::error_code& error,
                                  const std::string& libraryMessage);

}  // namespace mendwell
