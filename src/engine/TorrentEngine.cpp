#include "engine/TorrentEngine.h"

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/settings_pack.hpp>

#include <algorithm>
#include <numeric>

#include "engine/AlertCategories.h"
#include "engine/FileOrder.h"
#include "engine/MetainfoLoader.h"
#include "engine/RepairMetainfo.h"
#include "engine/SettingsValidation.h"
#include "fs/FileHelpers.h"
#include "fs/PathText.h"

namespace mendwell {

namespace {

constexpr int kMinReconnectSeconds = 2;

std::string WithoutTrailingSeparator(std::string dir) {
  while (dir.size() > 1 && (dir.back() == '/' || dir.back() == kSeparator)) dir.pop_back();
  return dir;
}

}  // namespace

TorrentEngine::TorrentEngine() = default;
TorrentEngine::~TorrentEngine() = default;

void TorrentEngine::SetInstallDir(const std::string& dir) {
  installDir = WithoutTrailingSeparator(dir);
}

std::string TorrentEngine::InstallDir() const {
  return installDir.empty() ? GetRepairConfig().exeDir : installDir;
}

void TorrentEngine::SetRateLimits(const ui::RateLimits& limits) { rateLimits = limits; }

ui::RateLimits TorrentEngine::RateLimitsInUse() const {
  return rateLimits ? *rateLimits : GetRepairConfig().rateLimits;
}

EngineSnapshot TorrentEngine::TakeSnapshot() {
  EngineSnapshot snapshot = session.Snapshot(true);
  snapshot.rateLimits = RateLimitsInUse();
  return snapshot;
}

std::string TorrentEngine::SavePath() const {
  return WithoutTrailingSeparator(
      NormalPath(JoinPath(InstallDir(), session.settings.defaultSavePath)));
}

bool TorrentEngine::InitEnvironment() {
  BtDownloadParam& settings = session.settings;
  ValidateSettings(settings);
  const lt::alert_category_t logged = LoggedCategories(SeverityOfLogLevel(settings.logLevel));
  lt::settings_pack pack;
  pack.set_str(lt::settings_pack::user_agent, settings.defaultClientName);
  pack.set_str(lt::settings_pack::listen_interfaces,
               ListenInterfaces(settings.bindToInterface, settings.listenPort));
  // Connections leave from the interface the engine listens on, when it is told one (only the
  // loopback test hook does): peers then see the address they were told by the tracker.
  if (!settings.bindToInterface.empty())
    pack.set_str(lt::settings_pack::outgoing_interfaces, settings.bindToInterface);
  // A pause and resume closes every connection; the library would wait its default 60 s
  // before it tries a peer it was just connected to again.
  pack.set_int(lt::settings_pack::min_reconnect_time, kMinReconnectSeconds);
  // The engine connects over TCP: the library's uTP carried the same pieces far slower
  // (508 MiB from one seeder: 57 s against 2.8 s), and the player waits on the repair.
  // Peers may still reach it over uTP.
  pack.set_bool(lt::settings_pack::enable_outgoing_utp, false);
  // Players behind one address (an internet café, a campus, carrier-grade NAT) are distinct
  // peers. With the library's default of one peer per address, every port the tracker lists
  // for an address overwrites the last one, so a dead port listed last hides a live seeder
  // of that address until the next announce, and a source of a listed address that connects
  // in is dropped while any other connection to that address stands.
  pack.set_bool(lt::settings_pack::allow_multiple_connections_per_ip, true);
  pack.set_int(lt::settings_pack::max_retry_port_bind, 10);
  pack.set_bool(lt::settings_pack::listen_system_port_fallback, false);
  pack.set_int(lt::settings_pack::alert_mask, SessionAlertMask(logged));
  const ui::RateLimits limits = RateLimitsInUse();
  pack.set_int(lt::settings_pack::download_rate_limit,
               ui::RateLimitBytes(limits.downloadRateLimit));
  pack.set_int(lt::settings_pack::upload_rate_limit, ui::RateLimitBytes(limits.uploadRateLimit));
  session.ApplySettings(std::move(pack), logged);
  if (limits.Any()) session.LimitEveryPeer();  // a cap holds for peers next door too
  return true;
}

bool TorrentEngine::AddTorrent(const std::string& torrentPath, MetainfoRefusal* why) {
  MetainfoForRepair metainfo = UseForRepair(LoadMetainfo(torrentPath), InstallDir());
  if (!metainfo.usable) {
    if (why) *why = metainfo.refusal;
    return false;
  }
  const std::string saveDir = SavePath();
  // Fast-resume data is read and decoded, but none of it reaches the torrent:
  // its piece record would let the repair skip the hash check and take corrupted
  // files as complete.
  (void)ReadFastResume(saveDir, metainfo.usable->name);
  return session.LoadTorrent(std::move(*metainfo.usable), saveDir, session.settings.handle_MaxConn);
}

void TorrentEngine::GetStateAndProgress(std::string& state, float& progress) {
  const EngineSnapshot snapshot = session.Snapshot(true);
  state = std::string(snapshot.StateName());
  progress = snapshot.Progress();
}

bool TorrentEngine::IsCheckingDone() {
  const EngineSnapshot snapshot = session.Snapshot(false);
  if (snapshot.state == TorrentState::Connecting) {
    checkLatch = 0;
    return true;
  }
  // Any state that only follows the check ends the wait too: the tracker may
  // answer before a call has seen "connecting".
  if (snapshot.checkOver) {
    checkLatch = -1;
    return true;
  }
  if (checkLatch != 0) return false;
  checkLatch = -1;
  return true;
}

FileList TorrentEngine::GetFileList(uint32_t sortWord) {
  const EngineSnapshot snapshot = session.Snapshot(true);
  if (!snapshot.catalog) return {};
  const auto progress = FileProgress(*snapshot.catalog, snapshot.fileDone);
  return MakeFileList(*snapshot.catalog, FileOrder(*snapshot.catalog, progress, sortWord),
                      progress);
}

FolderListing TorrentEngine::ListFiles(const std::string& folder) {
  std::lock_guard guard(walkerLock);
  walker.ClearCollected();
  if (!walker.SetStartFolder(folder)) return {};
  walker.StartWalk();
  return walker.TakeCollected();
}

}  // namespace mendwell
