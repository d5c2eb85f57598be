#include <libtorrent/alert_types.hpp>
#include <libtorrent/fingerprint.hpp>
#include <libtorrent/posix_disk_io.hpp>
#include <libtorrent/session_params.hpp>

#include <chrono>
#include <thread>

#include "engine/AlertText.h"
#include "engine/SessionImpl.h"
#include "engine/TorrentEngine.h"

namespace mendwell {

namespace {

// A session with the client identity and nothing that talks to the network on
// its own: no listening yet, no DHT, local peer discovery, UPnP or NAT-PMP.
lt::session_params InitialSessionParams() {
  lt::settings_pack pack;
  pack.set_str(lt::settings_pack::peer_fingerprint, lt::generate_fingerprint("LT", 0, 9, 1, 0));
  pack.set_str(lt::settings_pack::listen_interfaces, "");
  pack.set_bool(lt::settings_pack::enable_dht, false);
  pack.set_bool(lt::settings_pack::enable_lsd, false);
  pack.set_bool(lt::settings_pack::enable_upnp, false);
  pack.set_bool(lt::settings_pack::enable_natpmp, false);
  pack.set_int(lt::settings_pack::alert_mask, 0);
  lt::session_params params(std::move(pack));
  // Checks about twice as fast as the memory-mapped back end here, and copes
  // with installed files cut to 0 bytes.
  params.disk_io_constructor = lt::posix_disk_io_constructor;
  return params;
}

template <class Impl, class T, class F>
T Ask(Impl& impl, T empty, F&& query) {
  std::lock_guard guard(impl.lock);
  if (!impl.Live()) return empty;
  try {
    return query();
  } catch (const std::exception&) {
    return empty;
  }
}

}  // namespace

TorrentSession::Impl::Impl() : session(InitialSessionParams()) {}

void TorrentSession::Impl::PumpAlerts() {
  std::vector<lt::alert*> alerts;
  session.pop_alerts(&alerts);
  for (lt::alert* alert : alerts) {
    if (lt::alert_cast<lt::tracker_reply_alert>(alert) ||
        lt::alert_cast<lt::tracker_error_alert>(alert))
      tracker.NoteTrackerAnswer();
    else if (lt::alert_cast<lt::peer_connect_alert>(alert))
      tracker.NotePeer();
    if (lt::alert_cast<lt::torrent_finished_alert>(alert)) handle.set_max_connections(60);
    if (alert->category() & logged)
      pendingLog = AlertLogText(*alert, catalog ? catalog->name : std::string());
  }
}

TorrentSession::Impl::State TorrentSession::Impl::CurrentState() {
  PumpAlerts();
  const lt::torrent_status st = handle.status({});
  return {std::string(tracker.Name(st.state, st.num_peers, !st.current_tracker.empty())),
          StateTracker::CheckOver(st.state)};
}

TorrentSession::TorrentSession() : impl(std::make_unique<Impl>()) {}
TorrentSession::~TorrentSession() = default;

void TorrentSession::PauseTorrent() {
  Ask(*impl, 0, [&] {
    impl->handle.pause();
    return 0;
  });
}

void TorrentSession::ResumeTorrent() {
  Ask(*impl, 0, [&] {
    // Never auto-managed: the session's queue must not start or stop it.
    impl->handle.unset_flags(lt::torrent_flags::auto_managed);
    impl->handle.resume();
    return 0;
  });
}

bool TorrentSession::StopTorrent() {
  {
    std::lock_guard guard(impl->lock);
    if (!impl->Live()) return true;
    try {
      impl->handle.pause();
      impl->session.remove_torrent(impl->handle);
    } catch (const std::exception&) {
    }
    impl->live = false;
    impl->catalog.reset();
    impl->pendingLog.reset();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  return true;
}

std::string TorrentSession::GetStateName() {
  return Ask(*impl, std::string("finished"), [&] { return impl->CurrentState().name; });
}

std::string TorrentSession::GetTorrentName() {
  return Ask(*impl, std::string(), [&] { return impl->catalog->name; });
}

std::string TorrentSession::GetTorrentComment() {
  return Ask(*impl, std::string(), [&] { return impl->catalog->comment; });
}

std::string TorrentSession::GetTorrentCreator() {
  return Ask(*impl, std::string(), [&] { return impl->catalog->creator; });
}

int32_t TorrentSession::GetPieceLength() {
  return Ask(*impl, int32_t{0}, [&] { return impl->catalog->pieceLength; });
}

int64_t TorrentSession::GetTotalSize() {
  return Ask(*impl, int64_t{0}, [&] { return impl->catalog->totalSize; });
}

int TorrentSession::GetFileCount() {
  return Ask(*impl, 0, [&] { return static_cast<int>(impl->catalog->files.size()); });
}

std::vector<FileEntry> TorrentSession::GetFileRecords() {
  return Ask(*impl, std::vector<FileEntry>(), [&] {
    const auto& catalog = *impl->catalog;
    const auto done = impl->handle.file_progress(lt::torrent_handle::piece_granularity);
    std::vector<FileEntry> records;
    records.reserve(catalog.files.size());
    for (const CatalogFile& file : catalog.files) {
      const int64_t have = done[static_cast<size_t>(static_cast<int>(file.index))];
      const float progress =
          file.size == 0 ? 1.0f : static_cast<float>(static_cast<double>(have) / file.size);
      records.push_back({file.recordPath, file.size, file.offset, progress});
    }
    return records;
  });
}

int64_t TorrentSession::GetTotalDone() {
  return Ask(*impl, int64_t{0}, [&] {
    const auto done = impl->handle.file_progress(lt::torrent_handle::piece_granularity);
    int64_t total = 0;
    for (const CatalogFile& file : impl->catalog->files)
      total += std::min(file.size, done[static_cast<size_t>(static_cast<int>(file.index))]);
    return total;
  });
}

int TorrentSession::GetPeerCount() {
  return Ask(*impl, 0, [&] { return impl->handle.status({}).num_peers; });
}

int TorrentSession::GetSeedCount() {
  return Ask(*impl, 0, [&] { return impl->handle.status({}).num_seeds; });
}

float TorrentSession::GetDistributedCopies() {
  return Ask(*impl, 0.0f, [&] {
    return impl->handle.status(lt::torrent_handle::query_distributed_copies).distributed_copies;
  });
}

float TorrentSession::GetDownloadRate() {
  return Ask(*impl, 0.0f,
             [&] { return static_cast<float>(impl->handle.status({}).download_rate); });
}

float TorrentSession::GetUploadRate() {
  return Ask(*impl, 0.0f, [&] { return static_cast<float>(impl->handle.status({}).upload_rate); });
}

int64_t TorrentSession::GetTotalDownload() {
  return Ask(*impl, int64_t{0}, [&] { return impl->handle.status({}).total_download; });
}

int64_t TorrentSession::GetTotalUpload() {
  return Ask(*impl, int64_t{0}, [&] { return impl->handle.status({}).total_upload; });
}

int64_t TorrentSession::GetFailedBytes() {
  return Ask(*impl, int64_t{0}, [&] { return impl->handle.status({}).total_failed_bytes; });
}

int TorrentSession::GetConnectionLimit() {
  return Ask(*impl, 0, [&] { return impl->handle.max_connections(); });
}

std::string TorrentSession::GetCurrentTracker() {
  return Ask(*impl, std::string(), [&] { return impl->handle.status({}).current_tracker; });
}

}  // namespace mendwell
