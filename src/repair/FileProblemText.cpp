/*
 * Builds the Chinese sentences that report a file's failure or its repair. Each failure message
 * ends in a reason, and for a system error that reason pairs a fixed cause with the system's own
 * text in full-width brackets, so even an error without a cause of its own shows what the system
 * said. Nothing here keeps state.
 */
#include "repair/FileProblemText.h"

#include "fs/FileError.h"

namespace mendwell {

namespace {

// The cause of a system error in Chinese.
const char* ErrorCause(const std::error_code& error) {
  switch (FaultOf(error)) {
    case FileFault::AccessDenied:
      return "没有访问权限";
    case FileFault::DiskFull:
      return "磁盘空间不足";
    case FileFault::ReadOnlyDisk:
      return "磁盘只读";
    case FileFault::NameTooLong:
      return "文件名过长";
    case FileFault::IsAFolder:
      return "同名目录已存在";
    case FileFault::NotAFolder:
      return "路径中有同名文件";
    case FileFault::NotFound:
      return "文件不存在";
    case FileFault::DiskError:
      return "磁盘读写错误";
    case FileFault::LinkInTheWay:
      return "符号链接过多";
    case FileFault::TooManyOpenFiles:
      return "打开的文件过多";
    case FileFault::InUse:
      return "文件正在被其他程序使用";
    case FileFault::OutOfMemory:
      return "内存不足";
    // These faults have no wording of their own and share the general text below. The switch has
    // no default label, so a compiler that checks enumerators can point out a fault added later.
    case FileFault::None:
    case FileFault::NotAFile:
    case FileFault::Other:
      break;
  }
  return "系统错误";
}

}  // namespace

std::string ErrorReasonText(const std::error_code& error) {
  if (!error) return "不是普通文件";
  return std::string(ErrorCause(error)) + "（" + error.message() + "）";  // the system's own text
}

std::string CheckFailureText(const CheckFailure& failure) {
  const std::string reason = ErrorReasonText(failure.error);
  switch (failure.kind) {
    case CheckFailure::Kind::Read:
      return "读取文件" + failure.relativePath + "失败：" + reason;
    case CheckFailure::Kind::Write:
      return "写入文件" + failure.relativePath + "失败：" + reason;
    case CheckFailure::Kind::NotAFile:
      return "无法修复文件" + failure.relativePath + "：" + reason;
  }
  return {};
}

std::string FileRepairedText(const std::string& relativePath) {
  return "文件" + relativePath + "已修复";
}

std::string DownloadFileErrorText(const std::string& relativePath, const std::error_code& error,
                                  const std::string& libraryMessage) {
  // With no system error the library's message is the reason; ErrorReasonText would say that the
  // file is not a regular one.
  const std::string reason =
      error ? ErrorReasonText(error) : "下载引擎无法写入（" + libraryMessage + "）";
  return "写入文件" + relativePath + "失败：" + reason;
}

}  // namespace mendwell
