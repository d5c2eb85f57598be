// Why something failed, as a player reads it (the message box's detail, the log page,
// standard error, the support log): a Chinese sentence naming the cause, with the
// technical detail (libcurl's text and code, the HTTP status, the system's error text, the
// journal's own words) after it in parentheses.
#pragma once

#include <string>

#include "config/DownloadTorrentFile.h"
#include "engine/RepairMetainfo.h"
#include "repair/journal/UndoJournal.h"

namespace mendwell {

// Why the metainfo could not be fetched, e.g. "无法连接服务器（Failed to connect to ...:
// Couldn't connect to server (libcurl error 7)）" or "服务器上没有这个文件（HTTP 404）".
std::string DownloadFailureCause(const DownloadResult& result);
// The reason line of a failed metainfo download: "从URL下载.torrent文件失败：" + its cause in
// Chinese with libcurl's words, the HTTP status or the system's text after it.
std::string DownloadFailureReason(const std::string& url, const DownloadResult& result);
// The reason line of a metainfo the repair cannot use: "从URL下载的.torrent文件无法使用：" +
// why, e.g. that it has no v1 piece hashes.
std::string MetainfoRefusalReason(const std::string& url, const MetainfoRefusal& refusal);
// Why a journal left behind is refused, e.g. "撤销日志已损坏（the record at byte 4096 is
// cut short or failing its checksum before a seal）".
std::string JournalRefusalReason(const JournalRefusal& refusal);
// An error nothing else foresaw, with its own text: "修复过程中出现意外错误（...）".
std::string UnexpectedErrorReason(const std::string& what);

}  // namespace mendwell
