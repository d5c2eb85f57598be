// The support log's own lines (zq5repair.log, and the log page beside it), each text here
// once: what the program runs on and with which settings, what became of the configuration
// file, the metainfo, the files the check found wrong, every message box with its answer
// and what became of the undo journal at the end.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/RepairConfig.h"
#include "repair/journal/UndoJournal.h"
#include "repair/report/CheckReport.h"
#include "ui/Frontend.h"
#include "ui/RateLimits.h"
#include "ui/RepairProgress.h"

namespace mendwell {

// "程序：mendwell-cli 1.0.0；系统：Debian GNU/Linux 12 (bookworm), Linux 6.1.0 x86_64；
// libtorrent 2.0.8.0".
std::string ProgramLine(const std::string& programAndVersion, const std::string& system,
                        const std::string& libraryVersion);
// "设置：刷新间隔200毫秒，下载上限不限速，上传上限256KB/S；配置文件qn_mw_cfg.xml已读取".
std::string SettingsLine(int refreshMs, const ui::RateLimits& caps, const ConfigFileState& file);
// Why a configuration file that exists was not used: "配置文件qn_mw_cfg.xml无法读取：没有
// 访问权限（Permission denied），全部使用默认设置", and the like; nothing when it was read or
// there is none.
std::optional<std::string> ConfigFileProblemLine(const ConfigFileState& file);
// "种子client：info-hash 0123…，13个文件，296747008字节，分块262144字节".
std::string MetainfoLine(const ui::MetainfoFacts& metainfo);

// At most this many problem files are named one by one: the log keeps 1 MiB, and its first
// lines must stay.
inline constexpr size_t kMostListedProblems = 5000;
// One line per problem file, as --check-only names them (repair/report/CheckReportLines.h), the
// first kMostListedProblems, then one line with the count of the others.
std::vector<std::string> ProblemFileLines(const CheckReport& report);

// "消息框：<text>；回答：是": a box as the user saw it, and how it was answered.
std::string MessageBoxLine(const ui::MessageBox& box, ui::MessageAnswer answer);
// What became of the journal when a repair ended after its download had begun; a failed
// restore names the file (or the journal's refusal) that stopped it.
std::string RestoreOutcomeLine(ui::RestoreOutcome outcome, const ReplayResult& replay);

}  // namespace mendwell
