/*
 * Turns an engine snapshot into the label and value rows of the torrent and download pages and
 * into the status line's figures. The data passes through plain figure structs first:
 * TorrentFiguresOf and DownloadFiguresOf fill them, and TorrentInfoRows and DownloadInfoRows only
 * format them. RawTransferOf supplies the transfer part straight from the snapshot. The
 * TorrentEngine methods at the end take a snapshot and run these steps.
 */
#include "engine/PageBuilders.h"

#include <algorithm>
#include <cmath>

#include "engine/NumberText.h"
#include "engine/TorrentEngine.h"

namespace mendwell {

namespace {

// Ends every row's value. Megabytes and KilobytesPerSecond append it themselves, TimeLeftText does
// not, so its caller must.
const std::string kEnd = "\r\n";

// FloatText cuts rather than rounds: 1,572,864 bytes read "1.5MB", and 1.99 MB reads "1.9MB".
std::string Megabytes(int64_t bytes) {
  return FloatText(static_cast<float>(static_cast<double>(bytes) * (1.0 / 1048576))) + "MB" + kEnd;
}

// The rate, and its cap in KiB/s beside it when there is one.
std::string KilobytesPerSecond(float rate, int cap) {
  // The rate comes in bytes per second while the cap is already in KiB/s, so only the rate is
  // divided: 1536 with a cap of 100 gives "1.5KB/S (上限 100KB/S)".
  std::string text = FloatText(static_cast<float>(rate * (1.0 / 1024))) + "KB/S";
  if (cap > 0) text += " (上限 " + IntText(cap) + "KB/S)";
  return text + kEnd;
}

// Minutes left at the current rate; 0 when nothing arrives.
float MinutesLeft(int64_t totalSize, int64_t totalDone, float rate) {
  // Written as a negation so that a NaN rate, which fails every comparison, also ends here instead
  // of reaching the division.
  if (!(rate > 0)) return 0.0f;
  // 6,000,000 bytes missing at 50,000 per second take 120 seconds, so 2 minutes.
  return static_cast<float>(static_cast<double>(totalSize - totalDone) / rate / 60.0);
}

}  // namespace

// The piece length is divided as an integer, so 16384 reads "16KB" with no decimal.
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

std::string TimeLeftText(const std::optional<float>& minutes) {
  if (!minutes) return std::string(kUnknownFigure);
  // Under a minute the one decimal of the minutes would cut 3 s to "0.0": whole seconds,
  // rounded up, so that bytes still missing never read as no time at all.
  if (*minutes < 1.0f) {
    // 0.02 minutes are 1.2 seconds and read "2秒"; 0.999 minutes read "60秒". A negative time, from
    // more bytes done than the total, is raised to 0 first.
    const double seconds = std::ceil(static_cast<double>(std::max(0.0f, *minutes)) * 60.0);
    return IntText(static_cast<int32_t>(seconds)) + "秒";
  }
  // From a million on the number text would turn to its exponent form, which it cuts to
  // "1.2": whole minutes.
  if (*minutes >= 1e6f) return std::to_string(static_cast<int64_t>(*minutes)) + "分钟";
  return FloatText(*minutes) + "分钟";
}

// The two optional figures, copies and time left, show kUnknownFigure when unset, so an unknown
// value is not mistaken for a real 0.
KeyedRows DownloadInfoRows(const DownloadPageFigures& f) {
  const ui::TransferFigures& t = f.transfer;
  // With nothing to download the quotient is undefined: show 0.
  const float percent = t.bytesTotal > 0
                            ? static_cast<float>(static_cast<double>(t.bytesDone) /
                                                 static_cast<double>(t.bytesTotal) * 100)
                            : 0.0f;
  const std::string copies =
      t.distributedCopies ? FloatText(*t.distributedCopies) : std::string(kUnknownFigure);
  return {
      {"分发数量", copies + kEnd},
      {"服务器名字", f.currentTracker + kEnd},
      {"上传数量", Megabytes(t.bytesUploaded)},
      {"上传速度", KilobytesPerSecond(t.uploadRate, f.rateLimits.uploadRateLimit)},
      {"剩余时间", TimeLeftText(t.minutesLeft) + kEnd},
      {"失败数量", Megabytes(t.failedBytes)},
      {"下载数量", Megabytes(t.bytesDownloaded)},
      {"下载速度", KilobytesPerSecond(t.downloadRate, f.rateLimits.downloadRateLimit)},
      {"已完成进度", FloatText(percent) + "%" + kEnd},
      {"已完成下载", Megabytes(t.bytesDone)},
      {"有效conn数量", IntText(t.connections) + kEnd},
      {"有效peer数量", IntText(t.peers) + kEnd},
      {"有效seed数量", IntText(t.seeds) + kEnd},
      {"种子的状态", f.stateName + (t.paused ? "（已暂停）" : "") + kEnd},
  };
}

// The time left here is a plain number, so 0 stands both for finished and for nothing arriving;
// the download page keeps the two apart through an optional.
StatusSummary MakeStatusSummary(float downloadSpeed, float uploadSpeed, int64_t totalDone,
                                int64_t totalSize) {
  return {downloadSpeed, uploadSpeed, totalDone, totalSize,
          MinutesLeft(totalSize, totalDone, downloadSpeed)};
}

// Before a catalog exists only the save path is filled in, and the other figures keep their
// defaults.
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

// The transfer figures are taken as the caller gives them; only the tracker, the caps and the
// state name are read from the snapshot.
DownloadPageFigures DownloadFiguresOf(const EngineSnapshot& s,
                                      const ui::TransferFigures& transfer) {
  DownloadPageFigures f;
  f.transfer = transfer;
  f.currentTracker = s.currentTracker;
  f.rateLimits = s.rateLimits;
  f.stateName = std::string(s.StateName());
  return f;
}

StatusSummary SummaryOf(const EngineSnapshot& s) {
  return MakeStatusSummary(s.downloadRate, s.uploadRate, s.totalDone, s.TotalSize());
}

KeyedRows TorrentEngine::GetTorrentInfoRows() {
  return TorrentInfoRows(TorrentFiguresOf(session.Snapshot(false), InstallDir()));
}

ui::TransferFigures RawTransferOf(const EngineSnapshot& s) {
  ui::TransferFigures t;
  t.bytesDone = s.totalDone;
  t.bytesTotal = s.TotalSize();
  t.downloadRate = s.downloadRate;
  t.uploadRate = s.uploadRate;
  t.peers = s.numPeers;
  t.seeds = s.numSeeds;
  t.connections = s.numConnections;
  t.bytesDownloaded = s.payloadDownloaded;
  t.bytesUploaded = s.payloadUploaded;
  t.failedBytes = s.failedBytes;
  // A negative count means unknown and must not be passed on as a number.
  if (s.distributedCopies >= 0) t.distributedCopies = s.distributedCopies;
  // Set only while bytes arrive; otherwise MinutesLeft would answer 0, which the page would show
  // as "0秒" instead of the unknown mark.
  if (s.downloadRate > 0) t.minutesLeft = MinutesLeft(s.TotalSize(), s.totalDone, s.downloadRate);
  return t;
}

// One snapshot feeds both calls, so the state name and the transfer figures describe the same
// moment.
KeyedRows TorrentEngine::GetDownloadInfoRows() {
  const EngineSnapshot s = TakeSnapshot();
  return DownloadInfoRows(DownloadFiguresOf(s, RawTransferOf(s)));
}

StatusSummary TorrentEngine::GetStatusSummary() { return SummaryOf(session.Snapshot(true)); }

}  // namespace mendwell
