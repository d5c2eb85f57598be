#include "engine/PageBuilders.h"

#include "engine/NumberText.h"
#include "engine/TorrentEngine.h"

namespace mendwell {

namespace {

const std::string kEnd = "\r\n";

std::string Megabytes(int64_t bytes) {
  return FloatText(static_cast<float>(static_cast<double>(bytes) * (1.0 / 1048576))) + "MB" + kEnd;
}

// The rate, and its cap in KiB/s beside it when there is one.
std::string KilobytesPerSecond(float rate, int cap) {
  std::string text = FloatText(static_cast<float>(rate * (1.0 / 1024))) + "KB/S";
  if (cap > 0) text += " (上限 " + IntText(cap) + "KB/S)";
  return text + kEnd;
}

// Minutes left at the current rate; 0 when nothing arrives.
float MinutesLeft(int64_t totalSize, int64_t totalDone, float rate) {
  if (!(rate > 0)) return 0.0f;
  return static_cast<float>(static_cast<double>(totalSize - totalDone) / rate / 60.0);
}

}  // namespace

KeyedRows TorrentInfoRows(const TorrentPageFigures& f) {
  return {
      {"保存路径", f.savePath + kEnd},
      {"文件数量", IntText(f.fileCount) + kEnd},
      {"种子创建者", f.creator + kEnd},
      {"种子块大小", IntText(f.pieceLength / 1024) + "KB" + kEnd},
      {"种子名字", f.name + kEnd},
      {"种子注释", f.comment + kEnd},
      {"种子总尺寸", Megabytes(f.totalSize)},
  };
}

KeyedRows DownloadInfoRows(const DownloadPageFigures& f) {
  // No time can be given while nothing arrives or no source is connected.
  const std::string timeLeft =
      f.downloadRate > 0 && f.peerCount > 0
          ? FloatText(MinutesLeft(f.totalSize, f.totalDone, f.downloadRate)) + "分钟" + kEnd
          : kUnknownTimeLeft + kEnd;
  // With nothing to download the quotient is undefined: show 0.
  const float percent = f.totalSize > 0 ? static_cast<float>(static_cast<double>(f.totalDone) /
                                                             static_cast<double>(f.totalSize) * 100)
                                        : 0.0f;
  return {
      {"分发数量", FloatText(f.distributedCopies) + kEnd},
      {"服务器名字", f.currentTracker + kEnd},
      {"上传数量", Megabytes(f.totalUpload)},
      {"上传速度", KilobytesPerSecond(f.uploadRate, f.rateLimits.uploadRateLimit)},
      {"剩余时间", timeLeft},
      {"失败数量", Megabytes(f.failedBytes)},
      {"下载数量", Megabytes(f.totalDownload)},
      {"下载速度", KilobytesPerSecond(f.downloadRate, f.rateLimits.downloadRateLimit)},
      {"已完成进度", FloatText(percent) + "%" + kEnd},
      {"已完成下载", Megabytes(f.totalDone)},
      {"有效conn数量", "1" + kEnd},
      {"有效peer数量", IntText(f.peerCount) + kEnd},
      {"有效seed数量", IntText(f.seedCount) + kEnd},
      {"种子的状态", f.stateName + kEnd},
  };
}

StatusSummary MakeStatusSummary(float downloadSpeed, float uploadSpeed, int64_t totalDone,
                                int64_t totalSize) {
  return {downloadSpeed, uploadSpeed, totalDone, totalSize,
          MinutesLeft(totalSize, totalDone, downloadSpeed)};
}

TorrentPageFigures TorrentFiguresOf(const EngineSnapshot& snapshot, const std::string& savePath) {
  TorrentPageFigures f;
  f.savePath = savePath;
  if (const auto& catalog = snapshot.catalog) {
    f.fileCount = static_cast<int>(catalog->files.size());
    f.creator = catalog->creator;
    f.pieceLength = catalog->pieceLength;
    f.name = catalog->name;
    f.comment = catalog->comment;
    f.totalSize = catalog->totalSize;
  }
  return f;
}

DownloadPageFigures DownloadFiguresOf(const EngineSnapshot& s) {
  DownloadPageFigures f;
  f.distributedCopies = s.distributedCopies;
  f.currentTracker = s.currentTracker;
  f.totalUpload = s.totalUpload;
  f.uploadRate = s.uploadRate;
  f.downloadRate = s.downloadRate;
  f.rateLimits = s.rateLimits;
  f.totalSize = s.TotalSize();
  f.totalDone = s.totalDone;
  f.failedBytes = s.failedBytes;
  f.totalDownload = s.totalDownload;
  f.peerCount = s.numPeers;
  f.seedCount = s.numSeeds;
  f.stateName = s.stateName;
  return f;
}

StatusSummary SummaryOf(const EngineSnapshot& s) {
  StatusSummary summary =
      MakeStatusSummary(s.downloadRate, s.uploadRate, s.totalDone, s.TotalSize());
  summary.sourceConnected = s.SourceConnected();
  return summary;
}

KeyedRows TorrentEngine::GetTorrentInfoRows() {
  return TorrentInfoRows(TorrentFiguresOf(session.Snapshot(false), InstallDir()));
}

KeyedRows TorrentEngine::GetDownloadInfoRows() {
  return DownloadInfoRows(DownloadFiguresOf(TakeSnapshot()));
}

StatusSummary TorrentEngine::GetStatusSummary() { return SummaryOf(session.Snapshot(true)); }

}  // namespace mendwell
