#include "engine/TorrentEngine.h"

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/settings_pack.hpp>

#include <algorithm>
#include <filesystem>
#include <numeric>

#include "engine/AlertCategories.h"
#include "engine/MetainfoLoader.h"
#include "engine/SessionImpl.h"
#include "engine/SettingsValidation.h"
#include "fs/FileHelpers.h"

namespace mendwell {

namespace {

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
  auto loaded = LoadMetainfo(torrentPath);
  if (!loaded) return false;
  const std::string saveDir = SavePath();
  // Fast-resume data is read and decoded, but none of it reaches the torrent:
  // its piece record would let the library skip the hash check and report
  // corrupted files as complete.
  (void)ReadFastResume(saveDir, loaded->name);

  const bool hasTrackers = !loaded->info->trackers().empty();
  auto catalog =
      TorrentCatalog::Build(*loaded->info, loaded->name, loaded->recordPrefix, InstallDir());
  lt::add_torrent_params params;
  params.ti = loaded->info;
  params.save_path = saveDir;
  // Paused and not auto-managed, so paused means paused; the end of the check
  // pauses it again before any announce, connection or write.
  params.flags |= lt::torrent_flags::paused | lt::torrent_flags::stop_when_ready;
  params.flags &= ~lt::torrent_flags::auto_managed;

  TorrentSession::Impl& impl = *session.impl;
  std::lock_guard guard(impl.lock);
  if (impl.live) return false;
  try {
    lt::error_code ec;
    lt::torrent_handle handle = impl.session.add_torrent(std::move(params), ec);
    if (ec || !handle.is_valid()) return false;
    handle.set_max_connections(session.settings.handle_MaxConn);
    impl.handle = handle;
  } catch (const std::exception&) {
    return false;
  }
  impl.catalog = std::move(catalog);
  impl.tracker.Reset(hasTrackers);
  impl.pendingLog.reset();
  impl.live = true;
  return true;
}

void TorrentEngine::GetStateAndProgress(std::string& state, float& progress) {
  state = session.GetStateName();
  const int64_t total = session.GetTotalSize();
  const int64_t done = session.GetTotalDone();
  // With no torrent (or no bytes) the quotient is undefined: show 0.
  progress =
      total > 0 ? static_cast<float>(static_cast<double>(done) / static_cast<double>(total)) : 0.0f;
}

bool TorrentEngine::IsCheckingDone() {
  TorrentSession::Impl::State state{"finished", false};
  {
    TorrentSession::Impl& impl = *session.impl;
    std::lock_guard guard(impl.lock);
    if (impl.Live()) {
      try {
        state = impl.CurrentState();
      } catch (const std::exception&) {
      }
    }
  }
  if (state.name == "connecting") {
    checkLatch = 0;
    return true;
  }
  // Any state that only follows the check ends the wait too: the tracker may
  // answer before a call has seen "connecting".
  if (state.checkOver) {
    checkLatch = -1;
    return true;
  }
  if (checkLatch != 0) return false;
  checkLatch = -1;
  return true;
}

FileList TorrentEngine::GetFileList(uint32_t sortWord) {
  std::shared_ptr<const TorrentCatalog> catalog;
  std::vector<int64_t> done;
  {
    TorrentSession::Impl& impl = *session.impl;
    std::lock_guard guard(impl.lock);
    if (!impl.Live()) return {};
    try {
      done = impl.handle.file_progress(lt::torrent_handle::piece_granularity);
    } catch (const std::exception&) {
      return {};
    }
    catalog = impl.catalog;
  }
  const auto& files = catalog->files;
  std::vector<float> progress(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    const int64_t have = done[static_cast<size_t>(static_cast<int>(files[i].index))];
    progress[i] =
        files[i].size == 0 ? 1.0f : static_cast<float>(static_cast<double>(have) / files[i].size);
  }

  const bool descending = (sortWord & sortDescending) != 0;
  std::vector<uint32_t> order;
  if (sortWord & sortByPath) {
    order = catalog->byPath;
  } else if (sortWord & sortBySize) {
    order = catalog->bySize;
  } else if (sortWord & sortByTorrentOrder) {
    order.resize(files.size());
    std::iota(order.begin(), order.end(), 0u);
  } else {
    order.resize(files.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return progress[a] < progress[b]; });
  }
  // The torrent's order ignores the direction.
  const bool torrentOrder =
      !(sortWord & (sortByPath | sortBySize)) && (sortWord & sortByTorrentOrder);
  if (descending && !torrentOrder) std::reverse(order.begin(), order.end());

  FileList list;
  int32_t counter = 0;
  for (uint32_t i : order) {
    list.emplace_hint(list.end(), counter++,
                      FileEntry{files[i].fullPath, files[i].size, files[i].offset, progress[i]});
  }
  return list;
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
    log.emplace("2008-05-13", std::move(*impl.pendingLog));
    impl.pendingLog.reset();
  }
  return log;
}

std::vector<std::string> TorrentEngine::ListFiles(const std::string& folder) {
  std::lock_guard guard(walkerLock);
  walker.ClearCollected();
  if (!walker.SetStartFolder(folder)) return {};
  walker.StartWalk();
  return walker.CollectedFiles();
}

}  // namespace mendwell
