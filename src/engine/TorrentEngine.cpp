#include "engine/TorrentEngine.h"

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/settings_pack.hpp>

#include <algorithm>
#include <filesystem>
#include <numeric>

#include "engine/AlertCategories.h"
#include "engine/FileOrder.h"
#include "engine/MetainfoLoader.h"
#include "engine/RepairMetainfo.h"
#include "engine/SessionImpl.h"
#include "engine/SettingsValidation.h"
#include "fs/FileHelpers.h"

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

std::string TorrentEngine::SavePath() const {
  const std::filesystem::path joined =
      std::filesystem::path(InstallDir()) / session.settings.defaultSavePath;
  return WithoutTrailingSeparator(joined.lexically_normal().string());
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
  pack.set_int(lt::settings_pack::max_retry_port_bind, 10);
  pack.set_bool(lt::settings_pack::listen_system_port_fallback, false);
  pack.set_int(lt::settings_pack::alert_mask, SessionAlertMask(logged));
  std::lock_guard guard(session.impl->lock);
  session.impl->logged = logged;
  try {
    session.impl->session.apply_settings(std::move(pack));
  } catch (const std::exception&) {
  }
  return true;
}

bool TorrentEngine::AddTorrent(const std::string& torrentPath) {
  auto usable = UseForRepair(LoadMetainfo(torrentPath), InstallDir());
  if (!usable) return false;
  const std::string saveDir = SavePath();
  // Fast-resume data is read and decoded, but none of it reaches the torrent:
  // its piece record would let the repair skip the hash check and take corrupted
  // files as complete.
  (void)ReadFastResume(saveDir, usable->name);

  TorrentSession::Impl& impl = *session.impl;
  std::lock_guard guard(impl.lock);
  if (impl.phase != TorrentSession::Impl::Phase::Empty || impl.sessionEnded) return false;
  impl.catalog = std::move(usable->catalog);
  impl.tracker.Reset(!usable->info->trackers().empty());
  impl.info = std::move(usable->info);
  impl.savePath = saveDir;
  impl.maxConnections = session.settings.handle_MaxConn;
  impl.pendingLog.reset();
  impl.phase = TorrentSession::Impl::Phase::Loaded;
  return true;
}

bool TorrentEngine::BeginDownload() {
  TorrentSession::Impl& impl = *session.impl;
  std::lock_guard guard(impl.lock);
  if (!impl.Live()) return false;
  impl.Advance();
  if (impl.phase != TorrentSession::Impl::Phase::Checked || !impl.verdict) return false;
  lt::add_torrent_params params;
  params.ti = std::const_pointer_cast<lt::torrent_info>(impl.info);
  params.save_path = impl.savePath;
  // Paused and not auto-managed, so paused means paused. The pieces this process has
  // just hashed from the installed bytes are had; the library fetches only the rest.
  params.flags |= lt::torrent_flags::paused;
  params.flags &= ~lt::torrent_flags::auto_managed;
  const auto& good = impl.verdict->goodPieces;
  params.have_pieces.resize(static_cast<int>(good.size()), false);
  for (size_t p = 0; p < good.size(); ++p)
    if (good[p]) params.have_pieces.set_bit(lt::piece_index_t(static_cast<int>(p)));
  try {
    lt::error_code ec;
    lt::torrent_handle handle = impl.session.add_torrent(std::move(params), ec);
    if (ec || !handle.is_valid()) return false;
    handle.set_max_connections(impl.maxConnections);
    impl.handle = handle;
  } catch (const std::exception&) {
    return false;
  }
  impl.phase = TorrentSession::Impl::Phase::Added;
  return true;
}

std::shared_ptr<const CheckVerdict> TorrentEngine::GetCheckVerdict() {
  std::lock_guard guard(session.impl->lock);
  session.impl->Advance();
  return session.impl->verdict;
}

std::optional<CheckFailure> TorrentEngine::GetCheckFailure() {
  std::lock_guard guard(session.impl->lock);
  session.impl->Advance();
  return session.impl->checkFailure;
}

void TorrentEngine::GetStateAndProgress(std::string& state, float& progress) {
  const EngineSnapshot snapshot = session.Snapshot(true);
  state = snapshot.stateName;
  progress = snapshot.Progress();
}

bool TorrentEngine::IsCheckingDone() {
  const EngineSnapshot snapshot = session.Snapshot(false);
  if (snapshot.stateName == "connecting") {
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

AlertLog TorrentEngine::TakeAlertLog() {
  TorrentSession::Impl& impl = *session.impl;
  std::lock_guard guard(impl.lock);
  if (!impl.Live()) return {};
  try {
    impl.PumpAlerts();
  } catch (const std::exception&) {
  }
  AlertLog log;
  if (impl.pendingLog) {
    log.emplace(kAlertLogKey, std::move(*impl.pendingLog));
    impl.pendingLog.reset();
  }
  return log;
}

FolderListing TorrentEngine::ListFiles(const std::string& folder) {
  std::lock_guard guard(walkerLock);
  walker.ClearCollected();
  if (!walker.SetStartFolder(folder)) return {};
  walker.StartWalk();
  return walker.TakeCollected();
}

}  // namespace mendwell
