/*
 * Turns failure values into the Chinese sentences a player reads. Fixed cause texts are picked by
 * code, status or refusal reason, and WithDetail hangs the technical words behind them. The
 * download side is layered: DownloadFailureReason puts the address in front of
 * DownloadFailureCause, which takes its text from TransferCause or StatusCause. The functions
 * share no state and can be called in any order.
 */
#include "repair/ReasonTexts.h"

#include <curl/curl.h>

#include "repair/FileProblemText.h"

namespace mendwell {

namespace {

// An empty detail leaves the cause bare, so no empty parentheses appear.
std::string WithDetail(const std::string& cause, const std::string& detail) {
  return detail.empty() ? cause : cause + "（" + detail + "）";
}

// The cause of a transfer libcurl ended; timedOutWithoutAnswer: no HTTP answer came.
const char* TransferCause(int code, bool answered) {
  // A code without a case of its own takes the default text, so the caller gets a string for any
  // value, never null.
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
      return "种子文件的地址不是http或https地址";
    case CURLE_URL_MALFORMAT:
      return "种子文件的地址格式不正确";
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "找不到代理服务器";
    case CURLE_COULDNT_RESOLVE_HOST:
      return "找不到服务器，服务器的名字无法解析";
    case CURLE_COULDNT_CONNECT:
      return "无法连接服务器";
    case CURLE_OPERATION_TIMEDOUT:
      // The connection or the answer's head never came, or the body came too slowly.
      return answered ? "下载速度太慢，服务器几乎没有发送数据" : "服务器没有响应";
    case CURLE_PEER_FAILED_VERIFICATION:
      return "服务器的证书无效";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_USE_SSL_FAILED:
      return "无法与服务器建立加密连接";
    case CURLE_GOT_NOTHING:
      return "服务器没有返回任何数据";
    case CURLE_PARTIAL_FILE:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return "与服务器的连接中断";
    case CURLE_TOO_MANY_REDIRECTS:
      return "服务器的重定向次数过多";
    case CURLE_FILESIZE_EXCEEDED:
      return "服务器返回的文件太大，不是种子文件";
    case CURLE_ABORTED_BY_CALLBACK:
      return "下载已取消";
    case CURLE_FAILED_INIT:
    case CURLE_OUT_OF_MEMORY:
      return "无法开始下载";
    default:
      return "下载出错";
  }
}

// The cause of an answer other than 200.
const char* StatusCause(long status) {
  // Whatever the first three tests leave over takes the last text: 503 reads as a server error,
  // while 204 or 416 reads as an answer that is no torrent file.
  if (status == 404 || status == 410) return "服务器上没有这个文件";
  if (status == 401 || status == 403) return "服务器拒绝提供这个文件";
  if (status >= 500 && status < 600) return "服务器出错";
  return "服务器的回答不是种子文件";
}

}  // namespace

// The order of the tests decides when several fields are set: a cancel hides the rest, then a
// local error, then the size limit. The status counts only when the transfer itself ended with
// CURLE_OK. Call this for failures only, since an untroubled 200 would still get a failure text
// ending in "HTTP 200".
std::string DownloadFailureCause(const DownloadResult& result) {
  if (result.cancelled) return TransferCause(CURLE_ABORTED_BY_CALLBACK, false);
  if (result.localError) return "无法保存种子文件：" + ErrorReasonText(result.localError);
  if (result.tooLarge) return WithDetail("服务器返回的文件超过种子文件的大小上限", result.reason);
  if (result.curlCode != CURLE_OK)
    return WithDetail(TransferCause(result.curlCode, result.httpStatus != 0), result.reason);
  return WithDetail(StatusCause(result.httpStatus), "HTTP " + std::to_string(result.httpStatus));
}

std::string DownloadFailureReason(const std::string& url, const DownloadResult& result) {
  return "从" + UrlWithoutCredentials(url) + "下载.torrent文件失败：" +
         DownloadFailureCause(result);
}

std::string MetainfoRefusalReason(const std::string& url, const MetainfoRefusal& refusal) {
  return "从" + UrlWithoutCredentials(url) + "下载的.torrent文件无法使用：" + RefusalText(refusal);
}

std::string JournalRefusalReason(const JournalRefusal& refusal) {
  using Reason = JournalRefusal::Reason;
  // This text stays for Reason::None, so the sentence has a cause even when no specific reason was
  // set.
  const char* cause = "撤销日志无法使用";
  switch (refusal.reason) {
    case Reason::None:
      break;
    case Reason::Unreadable:
      cause = "撤销日志无法读取";
      break;
    case Reason::NotAFile:
      cause = "撤销日志或zq5backup目录的位置上是链接或其他不是文件的东西";
      break;
    case Reason::NotAJournal:
      cause = "zq5backup目录中的文件不是撤销日志";
      break;
    case Reason::UnsupportedVersion:
      cause = "撤销日志是另一个版本的修复程序写的，本程序无法读取";
      break;
    // These three share one text for the player; the detail added at the end comes from the
    // refusal itself.
    case Reason::Checksum:
    case Reason::BrokenRule:
    case Reason::TornSeal:
      cause = "撤销日志已损坏";
      break;
    case Reason::Foreign:
      cause = "撤销日志属于另一个安装目录或另一个种子文件";
      break;
    case Reason::CutShort:
      cause = "撤销日志不完整";
      break;
  }
  // The additions follow the cause in a fixed order and come before the parentheses: first the
  // warning that the installation may already be changed, then what could be salvaged. A salvage
  // with verifiedEnd 0 has no intact record to speak of and adds nothing.
  std::string reason = cause;
  if (refusal.handedOver) reason += "，而下载已经开始，安装目录可能已被修改";
  if (refusal.salvage && refusal.salvage->verifiedEnd > 0)
    reason += refusal.salvage->whole ? "；损坏之前的记录完好，包含封存的全部内容"
                                     : "；损坏之前的记录完好";
  return WithDetail(reason, JournalRefusalText(refusal));
}

std::string UnexpectedErrorReason(const std::string& what) {
  return WithDetail("修复过程中出现意外错误", what);
}

}  // namespace mendwell
