// Inside of TorrentSession: the library session, the one torrent and what the engine
// follows of it. Every member is guarded by `lock`.
//
// The torrent goes through these phases, only by MoveTo and only forward:
//
//   Empty --LoadTorrent--> Loaded --first resume--> Checking --check over--> Checked
//         --BeginDownload--> Added;   any phase but Empty --StopTorrent--> Stopped
//
// loaded: the metainfo is read; checking: the engine's own check runs; checked: the
// verdict is known, nothing is in the library yet; added: the library has the torrent,
// with the verified pieces as already had.
#pragma once

#include <libtorrent/session.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_info.hpp>

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "engine/EngineSnapshot.h"
#include "engine/PieceCheck.h"
#include "engine/SourceEvent.h"
#include "engine/StateTracker.h"
#include "engine/TorrentCatalog.h"
#include "engine/TorrentEngine.h"

namespace mendwell {

struct TorrentSession::Impl {
  enum class Phase { Empty, Loaded, Checking, Checked, Added, Stopped };

  Impl();

  std::mutex lock;
  lt::session session;
  bool sessionEnded = false;  // the session was asked to end: no call reaches it any more
  Phase phase = Phase::Empty;
  lt::torrent_handle handle;
  std::shared_ptr<const lt::torrent_info> info;
  std::string savePath;
  int maxConnections = 0;
  std::shared_ptr<const TorrentCatalog> catalog;
  std::unique_ptr<PieceCheck> check;
  std::shared_ptr<CheckedBytesSink> checkedBytesSink;  // given to the check when it starts
  std::shared_ptr<const CheckVerdict> verdict;
  std::optional<CheckFailure> checkFailure;
  StateTracker tracker;
  lt::alert_category_t logged{};          // categories whose texts reach the log
  // Logged alerts not taken yet, oldest first (at most TorrentSession::kMaxPendingLog).
  std::deque<AlertLine> pendingLog;
  std::optional<TorrentFileError> fileError;
  std::vector<SourceFault> sourceFaults;  // since the last take, oldest first
  // The sources connected as the engine last looked (key: address or URL), the changes
  // seen since the last take, and whether to look again at the next snapshot (a peer came
  // or went, or one was still shaking hands).
  std::map<std::string, std::string> connectedSources;  // key -> name
  std::set<std::string> webSeedSources;                 // the keys that are web seeds
  std::vector<SourceEvent> sourceEvents;
  std::set<std::string> droppedSources;  // keys dropped for damaged data: said by their fault
  std::set<std::string> failedWebSeeds;  // said lost, not connected again since
  bool sourcesChanged = true;
  int lastPeerCount = -1;
  // Library file index: the file was complete when the torrent was handed to the library
  // (the library says such files finished as it takes them); all: every piece was.
  std::vector<bool> completeAtAdd;
  bool allCompleteAtAdd = false;
  std::string lastDropped;                // the source dropped last, until a failed piece names it
  bool removedSeen = false;               // the library confirmed the removal of the torrent
  bool filesReleased = false;             // the library confirmed its writes done and files closed
  bool downloadEnded = false;             // the torrent turned seeding, not yet waited on
  std::chrono::steady_clock::time_point lastSourceSearch{};

  // The following expect `lock` held.
  // Moves to the next phase when the table above allows it; false (and no move) otherwise.
  bool MoveTo(Phase next);
  bool Live() const { return !sessionEnded && phase != Phase::Empty && phase != Phase::Stopped; }
  bool Added() const { return Live() && phase == Phase::Added && handle.is_valid(); }
  // Moves from checking to checked once the check has ended.
  void Advance();
  // Drains the session's alert queue: follows tracker and peer events, keeps the last
  // logged text, the first file error and the sources of damaged data, notes the end of
  // the download and lowers the connection limit when the torrent finishes.
  void PumpAlerts();
  // Notes a fault, the oldest going once kMaxSourceFaults wait.
  void NoteSourceFault(SourceFault fault);
  // The connected sources the library distrusts since a piece they sent failed.
  std::string SuspectSources();
  // A source by its address; with webSeed, by the URL of the web seed at that address
  // when there is one.
  std::string SourceName(const lt::tcp::endpoint& endpoint, const std::string& client,
                         bool webSeed);
  // Who a source is, whatever its client's name: a peer's address, a web seed's URL.
  std::string SourceKey(const lt::tcp::endpoint& endpoint, bool webSeed);
  // One status and, with files, one file-progress request.
  EngineSnapshot Snapshot(bool withFiles);
  // Looks at the connected peers when they may have changed, and notes who came and went.
  void FollowSources(int peerCount);
  void NoteSourceEvent(SourceEvent event);
  // Whether a logged alert tells nothing true: a file or the torrent "finished" that was
  // complete before the download began.
  bool SaysNothingNew(const lt::alert& alert) const;
  // 分发数量 of the connected peers, this client's pieces left out (engine/DistributedCopies.h).
  float ConnectedCopies();

 private:
  void FillFromVerdict(EngineSnapshot& snapshot, bool withFiles);
};

}  // namespace mendwell
