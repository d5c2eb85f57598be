/*
 * Turns source faults and source events into log page lines, from their arguments alone. A failed
 * piece is named with the files it lies in when a catalog is given, otherwise by its number.
 */
#include "repair/log/SourceFaultText.h"

namespace mendwell {

namespace {

// "文件a、b的数据（区块12）" or "区块12" when no file is known.
std::string PieceAndFiles(int piece, const TorrentCatalog* catalog) {
  const std::string number = "区块" + std::to_string(piece);
  if (!catalog) return number;
  std::string files;
  // A piece can span several files: a and b become "a、b".
  for (uint32_t file : catalog->FilesOfPiece(piece))
    files += (files.empty() ? "" : "、") + catalog->RelativePath(catalog->files[file]);
  return files.empty() ? number : "文件" + files + "的数据（" + number + "）";
}

}  // namespace

std::string SourceFaultLogText(const SourceFault& fault, const TorrentCatalog* catalog) {
  const std::string source = fault.source.empty() ? std::string("未知") : fault.source;
  // Handled first, since this line names no piece and needs no catalog.
  if (fault.kind == SourceFault::Kind::SourceDropped)
    return "下载源" + source + "发送的数据已损坏，已断开";
  return PieceAndFiles(fault.piece, catalog) + "校验失败，数据来源：" + source;
}

std::string SourceEventLogText(const SourceEvent& event) {
  if (event.kind == SourceEvent::Kind::Connected) return "已连接下载源" + event.source;
  if (event.detail.empty()) return "下载源" + event.source + "已断开";
  return "下载源" + event.source + "不可用（" + event.detail + "）";
}

}  // namespace mendwell
