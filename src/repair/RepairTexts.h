// The texts the repair shows in its window and message boxes, each in this one place (the
// window's own fixed texts, its title, buttons and tabs, in ui/WindowTexts.h).
// Front ends show them as they are; none compares a text to learn a state (the typed view
// in ui/RepairProgress.h and ui::MessageKind say that).
#pragma once

#include "ui/WindowTexts.h"

namespace mendwell {

// Start-up.
inline constexpr const char* kTorrentDownloadFailed = "连接BT服务器下载.torrent文件失败！\r\n";
inline constexpr const char* kTorrentDownloaded = "连接BT服务器下载.torrent文件成功！\r\n";
inline constexpr const char* kTorrentMissing = "Torrent文件不存在。\r\n";
inline constexpr const char* kEnvironmentFailed = "初始化BT运行环境失败!\r\n";
inline constexpr const char* kEnvironmentReady = "初始化BT运行环境成功!\r\n";
inline constexpr const char* kCheckStarting = "开始检测文件完整性......\r\n";
inline constexpr const char* kAlreadyRunning = "修复程序已经在修复这个目录，请等它结束后再启动修复";

// The five steps, their outcomes and the failures on the way.
inline constexpr const char* kStepTexts[5] = {
    "【1/5】 保存本地文件的信息......", "【2/5】 获取本地文件的损坏信息......",
    "【3/5】 备份本地的损坏文件......", "【4/5】 修复本地的损坏文件......",
    "【5/5】 整合修复数据......",
};
inline constexpr const char* kRepairSucceededText =
    "修复成功完成，请点击【取消修复】按钮退出程序！";
// The journal stays when a restore fails: mendwell-cli --rollback replays it later.
inline constexpr const char* kRestoreFailedText =
    "数据恢复失败，修复前的数据仍保存在zq5backup目录的撤销日志中，"
    "请运行“mendwell-cli --rollback”将安装目录恢复到修复前的状态";
inline constexpr const char* kIntegrationFailedText = "数据整合失败，错误码：";
// After a restore, before the program ends.
inline constexpr const char* kRestoredText = "已恢复修复前的状态，安装目录中的文件和修复前一样";
inline constexpr const char* kNoBackupSpaceText =
    "当前磁盘的备份空间不足600M，请手工清理磁盘后，再启动修复";
inline constexpr const char* kForeignJournalText =
    "zq5backup目录中的撤销日志属于另一个安装目录或另一个种子文件，修复没有改动任何文件。\n"
    "如果它属于本目录，请先运行“mendwell-cli --rollback”；否则请移走zq5backup目录后再启动修复";
// A journal left behind is damaged: it may be the only way back for the installation.
inline constexpr const char* kDamagedJournalText =
    "zq5backup目录中的撤销日志已损坏，修复没有改动任何文件。\n"
    "请不要删除zq5backup目录，先运行“mendwell-cli --rollback”查看损坏的位置和恢复的办法";
inline constexpr const char* kBackupFolderFailedText =
    "创建zq5backup备份目录失败，可能是已经存在该目录\n"
    "如果你确定该目录中的文件不需要，请手工删除后，在启动修复程序";

// The download's sources sent data that keeps failing its hash check.
inline constexpr const char* kBadDataText = "下载源发送的数据多次校验失败，修复无法继续";

// Questions.
inline constexpr const char* kConfirmExitText = "您确定退出修复吗？";
inline constexpr const char* kAskRestoreText = "下载还未完成，您希望恢复修复前的状态吗？";

// Captions of the download and the log page's own lines.
inline constexpr const char* kDownloadingCaption = "数据下载中...";
inline constexpr const char* kPausedDownloadCaption = "暂停数据下载中...";
inline constexpr const char* kWaitingForSourceCaption = "等待下载源...";
inline constexpr const char* kNoSourceLogText = "没有可用的下载源，正在等待下载源连接";
inline constexpr const char* kSourceBackLogText = "下载源已连接，继续下载";

}  // namespace mendwell
