// The one-line summary of a repair, from its progress as data: the window's log page
// shows it when the repair ends.
#pragma once

#include <string>

#include "ui/RepairProgress.h"

namespace mendwell {

// "修复结束：成功；检测文件12个，损坏3个，备份3个，修复3个；下载4.5MB；用时6.2秒"; a count
// that is not known yet reads "-".
std::string RepairSummaryText(const ui::ProgressState& state);

}  // namespace mendwell
