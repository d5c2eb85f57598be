// Every reason a player reads is a Chinese sentence naming the cause, the technical detail
// (libcurl's words and code, the HTTP status, the errno text) after it in parentheses.
#include "repair/ReasonTexts.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "repair/FileProblemText.h"

namespace mendwell {
namespace {

DownloadResult Failed(int curlCode, long status, std::string reason) {
  DownloadResult result;
  result.curlCode = curlCode;
  result.httpStatus = status;
  result.reason = std::move(reason);
  return result;
}

TEST(ReasonTextsTest, AMetainfoDownloadsCauseAndItsDetail) {
  const std::string refused =
      "Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server "
      "(libcurl error 7)";
  const std::string slow =
      "Operation too slow. Less than 1024 bytes/sec transferred the last 30 seconds "
      "(libcurl error 28)";
  DownloadResult full;
  full.curlCode = CURLE_WRITE_ERROR;
  full.httpStatus = 200;
  full.localError = std::make_error_code(std::errc::no_space_on_device);
  full.reason = "cannot write /g/x.torrent: No space left on device";
  const std::string limit =
      "the answer is larger than the limit of 128 MiB (134217728 bytes) a metainfo may have";
  DownloadResult large = Failed(CURLE_WRITE_ERROR, 200, limit);
  large.tooLarge = true;
  DownloadResult cancelled = Failed(CURLE_ABORTED_BY_CALLBACK, 0, "cancelled");
  cancelled.cancelled = true;
  const std::pair<DownloadResult, std::string> cases[] = {
      {Failed(CURLE_COULDNT_CONNECT, 0, refused), "无法连接服务器（" + refused + "）"},
      {Failed(CURLE_OPERATION_TIMEDOUT, 0, "Connection timed out after 1001 milliseconds"),
       "服务器没有响应（Connection timed out after 1001 milliseconds）"},
      {Failed(CURLE_OPERATION_TIMEDOUT, 200, slow),
       "下载速度太慢，服务器几乎没有发送数据（" + slow + "）"},
      {Failed(CURLE_COULDNT_RESOLVE_HOST, 0, "Could not resolve host: x (libcurl error 6)"),
       "找不到服务器，服务器的名字无法解析（Could not resolve host: x (libcurl error 6)）"},
      {Failed(CURLE_PEER_FAILED_VERIFICATION, 0, "SSL certificate problem (libcurl error 60)"),
       "服务器的证书无效（SSL certificate problem (libcurl error 60)）"},
      {Failed(CURLE_SSL_CONNECT_ERROR, 0, "wrong version number (libcurl error 35)"),
       "无法与服务器建立加密连接（wrong version number (libcurl error 35)）"},
      {Failed(CURLE_TOO_MANY_REDIRECTS, 302, "Maximum (10) redirects followed (libcurl error 47)"),
       "服务器的重定向次数过多（Maximum (10) redirects followed (libcurl error 47)）"},
      {Failed(CURLE_RECV_ERROR, 200, "Recv failure (libcurl error 56)"),
       "与服务器的连接中断（Recv failure (libcurl error 56)）"},
      {Failed(CURLE_OK, 404, "the server answered HTTP status 404"),
       "服务器上没有这个文件（HTTP 404）"},
      {Failed(CURLE_OK, 403, "the server answered HTTP status 403"),
       "服务器拒绝提供这个文件（HTTP 403）"},
      {Failed(CURLE_OK, 503, "the server answered HTTP status 503"), "服务器出错（HTTP 503）"},
      {full, "无法保存种子文件：磁盘空间不足（No space left on device）"},
      {large, "服务器返回的文件超过种子文件的大小上限（" + limit + "）"},
      {cancelled, "下载已取消"},
  };
  for (const auto& [result, text] : cases) EXPECT_EQ(DownloadFailureCause(result), text);
}

TEST(ReasonTextsTest, ASystemErrorsCauseAndItsText) {
  const std::pair<int, std::string> cases[] = {
      {EACCES, "没有访问权限（Permission denied）"},
      {ENOSPC, "磁盘空间不足（No space left on device）"},
      {EROFS, "磁盘只读（Read-only file system）"},
      {EISDIR, "同名目录已存在（Is a directory）"},
      {EMFILE, "打开的文件过多（Too many open files）"},
      {EXDEV, "系统错误（Invalid cross-device link）"},  // no words of its own: still Chinese first
      {0, "不是普通文件"},
  };
  // POSIX error numbers, as the system reports them (0: none).
  const auto code = [](int error) {
    return error ? std::error_code(error, std::generic_category()) : std::error_code();
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(ErrorReasonText(code(error)), text) << error;
  // The library's own words, when it names no system error, stand behind a Chinese cause.
  EXPECT_EQ(DownloadFileErrorText("data/a.pak", {}, "file too short"),
            "写入文件data/a.pak失败：下载引擎无法写入（file too short）");
}

TEST(ReasonTextsTest, AJournalsRefusalAndAnUnforeseenError) {
  JournalRefusal damaged{JournalRefusal::Reason::Checksum, 4096,
                         "cut short or failing its checksum before a seal"};
  EXPECT_EQ(JournalRefusalReason(damaged),
            "撤销日志已损坏（the record at byte 4096 is cut short or failing its checksum before "
            "a seal）");
  JournalRefusal foreign{JournalRefusal::Reason::Foreign, -1, "written for another metainfo"};
  EXPECT_EQ(JournalRefusalReason(foreign),
            "撤销日志属于另一个安装目录或另一个种子文件（it is not this installation's: written "
            "for another metainfo）");
  EXPECT_EQ(UnexpectedErrorReason("invalid torrent handle used"),
            "修复过程中出现意外错误（invalid torrent handle used）");
}

}  // namespace
}  // namespace mendwell
