// The one BitTorrent session and its one torrent, over libtorrent 2.0.
// Every libtorrent session here runs without DHT, local peer discovery, UPnP and NAT-PMP.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "config/RepairConfig.h"
#include "engine/CheckVerdict.h"
#include "engine/EngineSnapshot.h"
#include "engine/FileEntry.h"
#include "engine/PieceCheck.h"
#include "engine/RepairMetainfo.h"
#include "engine/SourceEvent.h"
#include "engine/SourceFault.h"
#include "fs/BrowseDir.h"

#include <libtorrent/alert.hpp>
#include <libtorrent/settings_pack.hpp>

namespace mendwell {

// Control operations and single figures of the one torrent. With no valid torrent
// (before AddTorrent, after StopTorrent) controls do nothing and queries return
// 0, 0.0, "" or "finished". Safe to call from several threads.
//
// The first resume starts the engine's own check of the installed files; pause and
// resume hold and continue it. The library gets the torrent only with BeginDownload.
inline constexpr std::chrono::seconds kSourceSearchInterval{10};

class TorrentSession {
 public:
  TorrentSession();
  ~TorrentSession();
  TorrentSession(const TorrentSession&) = delete;
  TorrentSession& operator=(const TorrentSession&) = delete;

  // Applies the engine's settings; alerts of the logged categories reach the alert log.
  void ApplySettings(lt::settings_pack pack, lt::alert_category_t logged);
  // Puts every peer, those on the local network and loopback too, under the session's
  // download and upload limits.
  void LimitEveryPeer();
  // Takes the metainfo of the one torrent, saved below savePath; it waits for its check.
  // False when a torrent was taken already or the session has ended.
  bool LoadTorrent(RepairMetainfo metainfo, const std::string& savePath, int maxConnections);
  // After the check: hands the torrent to the library, paused and not auto-managed, with
  // the verified pieces as already had. False when there is no verdict.
  bool BeginDownload();
  // Before the first resume: the check hands the bytes of every piece it finds bad to sink.
  void SetCheckedBytesSink(std::shared_ptr<CheckedBytesSink> sink);
  // The check's verdict (null until it is over, and after a failure; its pieces only once
  // BeginDownload has handed them to the library) and its failure.
  std::shared_ptr<const CheckVerdict> CheckVerdictNow();
  std::optional<CheckFailure> CheckFailureNow();
  // The texts of the logged alerts since the last call (the newest kMaxPendingLog).
  AlertLog TakeAlertLog();
  static constexpr size_t kMaxPendingLog = 1000;
  // The sources that sent damaged data since the last call (the last kMaxSourceFaults).
  std::vector<SourceFault> TakeSourceFaults();
  // The sources that connected or went since the last call (as many at most), as the
  // snapshots saw them.
  std::vector<SourceEvent> TakeSourceEvents();
  static constexpr size_t kMaxSourceFaults = 256;

  void PauseTorrent();
  void ResumeTorrent();
  // Stops the check or removes the torrent; waits for the library's confirmation of the
  // removal, at most 1 s. At once with no torrent.
  bool StopTorrent();
  // With no source connected: asks the trackers for peers again, at most every
  // kSourceSearchInterval, so that a source that comes back is found without waiting for
  // the trackers' own interval.
  void LookForSources();
  // Waits `bound`, or less when the torrent finishes its download meanwhile (the library's
  // change to seeding, which starts step 5): true then.
  bool WaitForDownloadEnd(std::chrono::milliseconds bound);
  // Pauses the download and waits until the library has done every write it queued and
  // closed the files (at most `bound`); false when it did not confirm in time.
  bool ReleaseFiles(std::chrono::milliseconds bound);
  // After ReleaseFiles: hashes again, from the installed files, every piece the library
  // fetched (those the check did not find right). True when each holds the right bytes,
  // or when the library was never given the torrent; false for a wrong or unreadable one.
  bool VerifyDownloadedPieces();
  // Ends the library session (its last announces go out) and waits for its end, at most
  // `bound`. Nothing reaches the session afterwards.
  void EndSession(std::chrono::milliseconds bound);

  // Every figure at one moment; withFiles adds the per-file progress.
  EngineSnapshot Snapshot(bool withFiles = true);
  // Whether the library holds a connected source back for the session's download (upload)
  // cap at this moment: its rate limiter hands out quota in bursts, seconds apart for a
  // large request. Asks for the peers, so only when no byte has moved for a while.
  struct HeldBackByCaps {
    bool download = false;
    bool upload = false;
  };
  HeldBackByCaps SourcesHeldBackByCaps();

  // The loaded metainfo's facts, for the start-up and the worker ("" or 0 with no torrent).
  std::string GetTorrentName();
  std::string GetInfoHash();  // v1, hex
  int32_t GetPieceLength();
  int64_t GetTotalSize();
  int GetFileCount();

  BtDownloadParam settings;  // the engine's own record; keeps its initial values

 private:
  friend struct SessionProbe;  // tests/support: what only the tests read of the library
  struct Impl;
  // Pumps alerts until seen() holds (under the lock) or the deadline passes.
  bool WaitForAlertFlag(std::chrono::steady_clock::time_point deadline,
                        const std::function<bool()>& seen);
  std::unique_ptr<Impl> impl;
};

class TorrentEngine {
 public:
  TorrentEngine();
  ~TorrentEngine();

  // The installation folder: save path of the torrent and root of the listed paths.
  // Set before InitEnvironment; defaults to GetRepairConfig().exeDir when unset.
  void SetInstallDir(const std::string& dir);
  std::string InstallDir() const;

  // The caps of the session's transfers. Set before InitEnvironment; default to the
  // configuration's rateLimits when unset.
  void SetRateLimits(const ui::RateLimits& limits);
  ui::RateLimits RateLimitsInUse() const;

  // Validates settings, sets user agent, listen range, rate limits and alert mask. Always true.
  bool InitEnvironment();
  // Loads the metainfo (and reads any fast-resume data, which never skips the check)
  // with the installation folder as save path; the torrent waits for its check. False
  // when the metainfo cannot be loaded or the repair cannot use it (why: the reason,
  // unless the file could not be read at all or a torrent is loaded already).
  bool AddTorrent(const std::string& torrentPath, MetainfoRefusal* why = nullptr);
  bool BeginDownload() { return session.BeginDownload(); }
  std::shared_ptr<const CheckVerdict> GetCheckVerdict() { return session.CheckVerdictNow(); }
  std::optional<CheckFailure> GetCheckFailure() { return session.CheckFailureNow(); }

  void PauseTorrent() { session.PauseTorrent(); }
  void ResumeTorrent() { session.ResumeTorrent(); }
  bool StopTorrent() { return session.StopTorrent(); }

  // Every figure at one moment, with the caps in use.
  EngineSnapshot TakeSnapshot();
  void GetStateAndProgress(std::string& state, float& progress);
  bool IsCheckingDone();
  FileList GetFileList(uint32_t sortWord);
  AlertLog TakeAlertLog() { return session.TakeAlertLog(); }

  // Every file below folder (hidden sub-folders skipped) and the read-only ones among
  // them; empty when it is no folder.
  FolderListing ListFiles(const std::string& folder);

  // Builders of the information pages.
  KeyedRows GetTorrentInfoRows();
  KeyedRows GetDownloadInfoRows();
  StatusSummary GetStatusSummary();

  TorrentSession session;

  // The folder the torrent's files are saved in: defaultSavePath resolved
  // against the installation folder.
  std::string SavePath() const;

 private:
  CBrowseDirImpl walker;
  std::mutex walkerLock;                     // one listing at a time on the one walker
  std::string installDir;                    // empty: the configuration's exeDir
  std::optional<ui::RateLimits> rateLimits;  // unset: the configuration's
  std::atomic<int> checkLatch{-1};           // 0 once "connecting" has been seen
};

}  // namespace mendwell
