/*
 * Joins the summary from the progress it is handed and changes nothing; small helpers format the
 * counts, the decimals and the outcome word.
 */
#include "repair/log/RepairSummary.h"

#include <cstdio>

namespace mendwell {

namespace {

// A known zero prints "0"; an absent count prints "-".
std::string Count(const std::optional<int>& value) {
  return value ? std::to_string(*value) : std::string("-");
}

std::string OneDecimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

const char* Outcome(ui::Phase phase) {
  switch (phase) {
    case ui::Phase::Succeeded:
      return "成功";
    case ui::Phase::Cancelled:
      return "已取消";
    case ui::Phase::Failed:
      return "失败";
    default:
      return "未完成";
  }
}

}  // namespace

std::string RepairSummaryText(const ui::ProgressState& state) {
  const ui::FileCounts& files = state.files;
  // The download is shown in units of 1048576 bytes with one decimal: 4718592 bytes read "4.5MB".
  return std::string("修复结束：") + Outcome(state.phase) + "；检测文件" + Count(files.checked) +
         "个，损坏" + Count(files.damaged) + "个，备份" + Count(files.backedUp) + "个，修复" +
         Count(files.repaired) + "个；下载" +
         OneDecimal(static_cast<double>(state.transfer.bytesDownloaded) / 1048576) + "MB；用时" +
         OneDecimal(state.seconds) + "秒";
}

}  // namespace mendwell
