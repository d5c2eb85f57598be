/*
 * Formats the support log's lines; each function builds its text from its arguments and leaves the
 * writing to its caller. The configuration file is told in two parts that must agree: the settings
 * line says whether it was used, and a second line gives the reason when it exists but was not.
 * The restore line at the end draws on the replay's result only when the restore failed.
 */
#include "repair/log/SupportLogLines.h"

#include <algorithm>

#include "fs/InstallFolder.h"
#include "repair/FileProblemText.h"
#include "repair/ReasonTexts.h"
#include "repair/report/CheckReportLines.h"

namespace mendwell {

namespace {

// Zero or a negative cap reads as no limit.
std::string CapText(int kibPerSecond) {
  return kibPerSecond > 0 ? std::to_string(kibPerSecond) + "KB/S" : std::string("不限速");
}

std::string ConfigFileName() { return std::string("配置文件") + kConfigFileName; }

}  // namespace

std::string ProgramLine(const std::string& programAndVersion, const std::string& system,
                        const std::string& libraryVersion) {
  return "程序：" + programAndVersion + "；系统：" + system + "；libtorrent " + libraryVersion;
}

std::string SettingsLine(int refreshMs, const ui::RateLimits& caps, const ConfigFileState& file) {
  using Kind = ConfigFileState::Kind;
  std::string line = "设置：刷新间隔" + std::to_string(refreshMs) + "毫秒，下载上限" +
                     CapText(caps.downloadRateLimit) + "，上传上限" +
                     CapText(caps.uploadRateLimit) + "；" + ConfigFileName();
  switch (file.kind) {
    case Kind::Read:
      return line + "已读取";
    case Kind::NotFound:
      return line + "不存在，使用默认设置";
    case Kind::NoFolder:
      return line + "无从查找（安装目录未知），使用默认设置";
    // These four kinds share the "cannot be used" ending below; ConfigFileProblemLine tells them
    // apart.
    case Kind::NotAFile:
    case Kind::Unreadable:
    case Kind::Malformed:
    case Kind::NoRoot:
      break;
  }
  return line + "无法使用，使用默认设置";
}

// Gives a text for exactly the kinds that SettingsLine calls unusable, so a new kind has to be
// placed in both switches.
std::optional<std::string> ConfigFileProblemLine(const ConfigFileState& file) {
  using Kind = ConfigFileState::Kind;
  const std::string defaults = "，全部使用默认设置";
  switch (file.kind) {
    case Kind::Unreadable:
      return ConfigFileName() + "无法读取：" + ErrorReasonText(file.error) + defaults;
    case Kind::NotAFile:
      return ConfigFileName() + "不是普通文件（符号链接、目录或其他），没有读取" + defaults;
    case Kind::Malformed:
      return ConfigFileName() + "不是有效的XML（第" + std::to_string(file.line) + "行：" +
             file.parseError + "）" + defaults;
    case Kind::NoRoot:
      return ConfigFileName() + "中没有root元素" + defaults;
    case Kind::Read:
    case Kind::NotFound:
    case Kind::NoFolder:
      break;
  }
  return std::nullopt;
}

std::string MetainfoLine(const ui::MetainfoFacts& metainfo) {
  return "种子" + metainfo.name + "：info-hash " + metainfo.infoHash + "，" +
         std::to_string(metainfo.files) + "个文件，" + std::to_string(metainfo.bytes) +
         "字节，分块" + std::to_string(metainfo.pieceLength) + "字节";
}

std::vector<std::string> ProblemFileLines(const CheckReport& report) {
  std::vector<std::string> lines;
  // With 5003 problems, 5000 are listed and the last line counts the other 3; with 5000 or fewer
  // there is no count line.
  const size_t listed = std::min(report.problems.size(), kMostListedProblems);
  lines.reserve(listed + 1);
  for (size_t i = 0; i < listed; ++i) lines.push_back(ProblemLine(report.problems[i]));
  if (report.problems.size() > listed)
    lines.push_back("... and " + std::to_string(report.problems.size() - listed) +
                    " more files that differ from the metainfo, not listed one by one");
  return lines;
}

std::string MessageBoxLine(const ui::MessageBox& box, ui::MessageAnswer answer) {
  // Line ends at the end of the box's text are dropped, so that the answer follows on the same
  // line; those inside the text stay.
  std::string text = box.text;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return "消息框：" + text + "；回答：" + ui::AnswerText(answer);
}

std::string RestoreOutcomeLine(ui::RestoreOutcome outcome, const ReplayResult& replay) {
  const std::string journal = std::string(kBackupFolderName) + "目录中的撤销日志";
  switch (outcome) {
    case ui::RestoreOutcome::None:
      // An empty text stands for nothing to tell about the journal.
      return {};
    case ui::RestoreOutcome::Restored:
      return "已按" + journal + "恢复修复前的状态，撤销日志已删除";
    case ui::RestoreOutcome::Kept:
      return journal + "保留，运行“mendwell-cli --rollback”可恢复修复前的状态";
    case ui::RestoreOutcome::Failed:
      break;
  }
  // A file that could not be restored is named before a refusal of the journal; with neither, the
  // reason reads as unknown. In each case the line says that the journal is kept.
  const std::string why = !replay.failedPath.empty() ? replay.failedPath + "无法恢复"
                          : replay.refusal.reason != JournalRefusal::Reason::None
                              ? JournalRefusalReason(replay.refusal)
                              : std::string("原因不明");
  return "数据恢复失败：" + why + "；" + journal + "保留";
}

}  // namespace mendwell
