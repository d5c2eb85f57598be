#include "repair/FileProblemText.h"

#include <cerrno>
#include <cstring>

namespace mendwell {

namespace {

// The cause of a system error number in Chinese; empty for one without its own words.
const char* ErrorCause(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return "没有访问权限";
    case ENOSPC:
    case EDQUOT:
      return "磁盘空间不足";
    case EROFS:
      return "磁盘只读";
    case ENAMETOOLONG:
      return "文件名过长";
    case EISDIR:
      return "同名目录已存在";
    case ENOTDIR:
      return "路径中有同名文件";
    case ENOENT:
      return "文件不存在";
    case EIO:
      return "磁盘读写错误";
    case ELOOP:
      return "符号链接过多";
    case EMFILE:
    case ENFILE:
      return "打开的文件过多";
    case EBUSY:
    case ETXTBSY:
      return "文件正在被其他程序使用";
    case ENOMEM:
      return "内存不足";
    default:
      return "系统错误";
  }
}

}  // namespace

std::string ErrorReasonText(int error) {
  if (error == 0) return "不是普通文件";
  return std::string(ErrorCause(error)) + "（" + std::strerror(error) + "）";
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

std::string DownloadFileErrorText(const std::string& relativePath, int error,
                                  const std::string& libraryMessage) {
  const std::string reason =
      error != 0 ? ErrorReasonText(error) : "下载引擎无法写入（" + libraryMessage + "）";
  return "写入文件" + relativePath + "失败：" + reason;
}

}  // namespace mendwell
