#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/fingerprint.hpp>
#include <libtorrent/peer_info.hpp>
#include <libtorrent/session_params.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <iterator>
#include <sstream>
#include <thread>
#include <utility>

#include "engine/AlertText.h"
#include "engine/DiscoveryOff.h"
#include "engine/DistributedCopies.h"
#include "engine/EmptyFiles.h"
#include "engine/EveryPeerLimited.h"
#include "engine/FileOrder.h"
#include "engine/SessionImpl.h"
#include "engine/TorrentEngine.h"

namespace mendwell {

namespace {

// A session with the client identity and nothing that talks to the network on its own:
// no listening yet, no DHT, local peer discovery, UPnP or NAT-PMP. The disk back end is
// the library's default (memory-mapped reads, its own write path).
lt::session_params InitialSessionParams() {
  lt::settings_pack pack = DiscoveryOffSettings();
  pack.set_str(lt::settings_pack::peer_fingerprint, lt::generate_fingerprint("LT", 0, 9, 1, 0));
  pack.set_str(lt::settings_pack::listen_interfaces, "");
  // No alert category is on yet; the mask comes with the pack given to ApplySettings.
  pack.set_int(lt::settings_pack::alert_mask, 0);
  return lt::session_params(std::move(pack));
}

// Bytes of each catalog file from the library's per-file progress (library file order).
std::vector<int64_t> CatalogBytes(const TorrentCatalog& catalog,
                                  const std::vector<int64_t>& libraryDone) {
  std::vector<int64_t> done(catalog.files.size(), 0);
  for (size_t i = 0; i < catalog.files.size(); ++i) {
    // The two lists differ in position once a pad file is left out: if library file 1 is padding,
    // catalog file 1 has index 2 and reads libraryDone[2]. An index beyond the library's list
    // leaves 0.
    const auto index = static_cast<size_t>(static_cast<int>(catalog.files[i].index));
    if (index < libraryDone.size()) done[i] = std::min(catalog.files[i].size, libraryDone[index]);
  }
  return done;
}

// The file an error alert names, relative to the installation folder.
std::string FileErrorPath(const lt::file_error_alert& alert, const TorrentCatalog* catalog) {
  // With the folder /opt/game, /opt/game/data/a.pak becomes data/a.pak. A path that does not start
  // with the folder is returned whole, as is every path when there is no catalog.
  std::string path = alert.filename();
  if (catalog && path.size() > catalog->installDir.size() + 1 &&
      path.compare(0, catalog->installDir.size(), catalog->installDir) == 0)
    path.erase(0, catalog->installDir.size() + 1);
  return path;
}

// The library's error as the system's (either category holds the platform's codes); none
// for an error of the library's own.
std::error_code SystemErrorOf(const lt::error_code& ec) {
  if (ec.category() == lt::system_category()) return {ec.value(), std::system_category()};
  if (ec.category() == lt::generic_category()) return {ec.value(), std::generic_category()};
  return {};
}

// When the library posted an alert, on the wall clock: its time stamp is a steady one.
std::chrono::system_clock::time_point AlertTime(const lt::alert& alert) {
  // Only the alert's age is taken from the steady clock: one posted 3 s ago gets the wall time of
  // now minus 3 s.
  const auto age = lt::clock_type::now() - alert.timestamp();
  return std::chrono::system_clock::now() -
         std::chrono::duration_cast<std::chrono::system_clock::duration>(age);
}

int64_t Sum(const std::vector<int64_t>& values) {
  int64_t total = 0;
  for (int64_t v : values) total += v;
  return total;
}

}  // namespace

TorrentSession::Impl::Impl() : session(InitialSessionParams()) {}

// The one place in this code that changes the phase. A torrent goes forward one step at a time,
// and Stopped can be reached from any phase but Empty and itself. A refused move, such as Loaded
// to Checked, leaves the phase as it was and returns false. Nothing leads back to Empty, so a
// session takes one torrent in its life.
bool TorrentSession::Impl::MoveTo(Phase next) {
  bool allowed = false;
  switch (next) {
    case Phase::Empty:
      break;
    case Phase::Loaded:
      allowed = phase == Phase::Empty;
      break;
    case Phase::Checking:
      allowed = phase == Phase::Loaded;
      break;
    case Phase::Checked:
      allowed = phase == Phase::Checking;
      break;
    case Phase::Added:
      allowed = phase == Phase::Checked;
      break;
    case Phase::Stopped:
      allowed = phase != Phase::Empty && phase != Phase::Stopped;
      break;
  }
  if (allowed) phase = next;
  return allowed;
}

// The check does not report its end by itself; callers poll it here, under the lock, before they
// rely on the phase. Once the phase is Checked the first test fails, so the result is taken over
// once.
void TorrentSession::Impl::Advance() {
  if (phase != Phase::Checking || !check || !check->Done()) return;
  verdict = check->Verdict();
  checkFailure = check->Failure();
  MoveTo(Phase::Checked);
}

void TorrentSession::Impl::PumpAlerts() {
  if (sessionEnded) return;
  std::vector<lt::alert*> alerts;
  session.pop_alerts(&alerts);
  std::vector<const lt::alert*> toLog;
  for (lt::alert* alert : alerts) {
    if (lt::alert_cast<lt::tracker_reply_alert>(alert) ||
        lt::alert_cast<lt::tracker_error_alert>(alert))
      tracker.NoteTrackerAnswer();
    else if (lt::alert_cast<lt::peer_connect_alert>(alert)) {
      tracker.NotePeer();
      sourcesChanged = true;
    } else if (lt::alert_cast<lt::peer_disconnected_alert>(alert))
      sourcesChanged = true;
    else if (const auto* seed = lt::alert_cast<lt::url_seed_alert>(alert)) {
      // A web seed that failed; the library tries it again later.
      const std::string url = seed->server_url();
      if (!failedWebSeeds.count(url)) {
        connectedSources.erase(url);
        failedWebSeeds.insert(url);
        NoteSourceEvent({SourceEvent::Kind::Lost, url, UrlSeedFailure(*seed)});
      }
    } else if (lt::alert_cast<lt::torrent_removed_alert>(alert))
      removedSeen = true;
    else if (lt::alert_cast<lt::cache_flushed_alert>(alert))
      filesReleased = true;
    else if (const auto* change = lt::alert_cast<lt::state_changed_alert>(alert);
             change && change->state == lt::torrent_status::seeding)
      downloadEnded = true;
    else if (const auto* error = lt::alert_cast<lt::file_error_alert>(alert); error && !fileError)
      fileError = TorrentFileError{FileErrorPath(*error, catalog.get()),
                                   SystemErrorOf(error->error), error->error.message()};
    else if (const auto* failed = lt::alert_cast<lt::hash_failed_alert>(alert)) {
      // A source the library dropped for this piece is gone before the piece's alert.
      std::string sources = SuspectSources();
      if (sources.empty()) sources = std::exchange(lastDropped, {});
      NoteSourceFault(
          {SourceFault::Kind::PieceFailed, static_cast<int>(failed->piece_index), sources});
    } else if (const auto* ban = lt::alert_cast<lt::peer_ban_alert>(alert)) {
      // A web seed is dropped by the address it resolved to: named by its URL when one matches.
      lastDropped = SourceName(ban->endpoint, {}, true);
      droppedSources.insert(SourceKey(ban->endpoint, true));
      NoteSourceFault({SourceFault::Kind::SourceDropped, -1, lastDropped});
    }
    if (lt::alert_cast<lt::torrent_finished_alert>(alert) && handle.is_valid())
      handle.set_max_connections(60);
    if ((alert->category() & logged) && !SaysNothingNew(*alert)) toLog.push_back(alert);
  }
  // Only the newest kMaxPendingLog can be kept: the texts of older ones are not made at all
  // (a download of 50,000 files brings as many file alerts).
  constexpr size_t kept = TorrentSession::kMaxPendingLog;
  for (size_t i = toLog.size() > kept ? toLog.size() - kept : 0; i < toLog.size(); ++i) {
    if (pendingLog.size() >= kept) pendingLog.pop_front();
    pendingLog.push_back({AlertTime(*toLog[i]), AlertLogText(*toLog[i])});
  }
}

bool TorrentSession::Impl::SaysNothingNew(const lt::alert& alert) const {
  if (const auto* file = lt::alert_cast<lt::file_completed_alert>(&alert)) {
    const auto index = static_cast<size_t>(static_cast<int>(file->index));
    return index < completeAtAdd.size() && completeAtAdd[index];
  }
  return lt::alert_cast<lt::torrent_finished_alert>(&alert) && allCompleteAtAdd;
}

void TorrentSession::Impl::NoteSourceEvent(SourceEvent event) {
  if (sourceEvents.size() >= TorrentSession::kMaxSourceFaults)
    sourceEvents.erase(sourceEvents.begin());
  sourceEvents.push_back(std::move(event));
}

void TorrentSession::Impl::FollowSources(int peerCount) {
  if (!sourcesChanged && peerCount == lastPeerCount) return;
  sourcesChanged = false;
  lastPeerCount = peerCount;
  std::vector<lt::peer_info> peers;
  handle.get_peer_info(peers);
  std::map<std::string, std::string> now;
  for (const lt::peer_info& peer : peers) {
    // Not a source yet: still connecting, or shaking hands (a connection to this client
    // itself ends there). Looked at again at the next snapshot.
    if (peer.flags & (lt::peer_info::connecting | lt::peer_info::handshake)) {
      sourcesChanged = true;
      continue;
    }
    const bool webSeed = static_cast<bool>(peer.connection_type &
                                           (lt::peer_info::web_seed | lt::peer_info::http_seed));
    now.emplace(SourceKey(peer.ip, webSeed), SourceName(peer.ip, peer.client, webSeed));
    if (webSeed) webSeedSources.insert(SourceKey(peer.ip, webSeed));
  }
  for (const auto& [key, source] : now) {
    if (connectedSources.count(key)) continue;
    failedWebSeeds.erase(key);
    NoteSourceEvent({SourceEvent::Kind::Connected, source, {}});
  }
  for (const auto& [key, source] : connectedSources) {
    if (now.count(key)) continue;
    // A web seed's connection closes after its requests and opens again for the next: it
    // is lost only when the library says it failed.
    if (webSeedSources.count(key)) {
      now.emplace(key, source);
      continue;
    }
    if (droppedSources.erase(key) == 0) NoteSourceEvent({SourceEvent::Kind::Lost, source, {}});
  }
  connectedSources = std::move(now);
}

// Keeps the newest kMaxSourceFaults entries: with 256 held, the next one pushes out the first.
void TorrentSession::Impl::NoteSourceFault(SourceFault fault) {
  if (sourceFaults.size() >= TorrentSession::kMaxSourceFaults)
    sourceFaults.erase(sourceFaults.begin());
  sourceFaults.push_back(std::move(fault));
}

// Gives address and port, followed by the client in brackets when it is known. A web seed is named
// by its URL if that URL contains the numeric address and port; one listed under a host name falls
// through to the address form.
std::string TorrentSession::Impl::SourceName(const lt::tcp::endpoint& endpoint,
                                             const std::string& client, bool webSeed) {
  std::ostringstream address;
  address << endpoint;
  const std::string name = address.str();
  if (webSeed && info) {
    // The library names a web seed's connection by the address it resolved; the metainfo's
    // list stays whole when the library drops one.
    const std::string hostAndPort =
        endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
    for (const lt::web_seed_entry& seed : info->web_seeds())
      if (seed.url.find(hostAndPort) != std::string::npos) return seed.url;
  }
  return client.empty() ? name : name + " (" + client + ")";
}

std::string TorrentSession::Impl::SourceKey(const lt::tcp::endpoint& endpoint, bool webSeed) {
  if (webSeed) {
    const std::string url = SourceName(endpoint, {}, true);
    if (url.find("://") != std::string::npos) return url;
  }
  std::ostringstream address;
  address << endpoint;
  return address.str();
}

// Lists the connected peers the library has put on parole, which it does with those that took part
// in a piece that failed its hash. The result is empty when there are none or when the library
// does not have the torrent yet.
std::string TorrentSession::Impl::SuspectSources() {
  if (!handle.is_valid()) return {};
  std::vector<lt::peer_info> peers;
  handle.get_peer_info(peers);
  std::string names;
  for (const lt::peer_info& peer : peers) {
    if (!(peer.flags & lt::peer_info::on_parole)) continue;
    if (!names.empty()) names += ", ";
    names += SourceName(peer.ip, peer.client, peer.connection_type == lt::peer_info::web_seed);
  }
  return names;
}

float TorrentSession::Impl::ConnectedCopies() {
  std::vector<int> peersWithPiece;
  handle.piece_availability(peersWithPiece);
  if (peersWithPiece.empty() && info && info->num_pieces() > 0) {
    // A torrent that has every piece keeps no count of them: the peers' own lists tell.
    peersWithPiece.assign(static_cast<size_t>(info->num_pieces()), 0);
    std::vector<lt::peer_info> peers;
    handle.get_peer_info(peers);
    for (const lt::peer_info& peer : peers) {
      const bool seed = static_cast<bool>(peer.flags & lt::peer_info::seed);
      for (size_t p = 0; p < peersWithPiece.size(); ++p) {
        const lt::piece_index_t piece(static_cast<int>(p));
        if (seed || (piece < peer.pieces.end_index() && peer.pieces.get_bit(piece)))
          ++peersWithPiece[p];
      }
    }
  }
  return DistributedCopiesOf(peersWithPiece);
}

void TorrentSession::Impl::FillFromVerdict(EngineSnapshot& s, bool withFiles) {
  if (!verdict) {  // the check failed: the repair ends with its message
    s.state = TorrentState::Checking;
    s.checkOver = phase != Phase::Checking && phase != Phase::Loaded;
    if (withFiles) s.fileDone.assign(catalog->files.size(), 0);
    return;
  }
  const bool complete =
      std::all_of(verdict->goodPieces.begin(), verdict->goodPieces.end(), [](bool b) { return b; });
  // The library would report the checked torrent as downloading or seeding, paused.
  s.state = tracker.State(complete ? lt::torrent_status::seeding : lt::torrent_status::downloading,
                          0, false);
  s.checkOver = true;
  if (withFiles)
    s.fileDone = FileBytesInGoodPieces(*catalog, verdict->pieceLength, verdict->goodPieces);
}

EngineSnapshot TorrentSession::Impl::Snapshot(bool withFiles) {
  EngineSnapshot s;
  if (!Live()) return s;
  s.live = true;
  s.catalog = catalog;
  s.distributedCopies = -1;  // unknown until the library has the torrent
  PumpAlerts();
  Advance();
  switch (phase) {
    case Phase::Loaded:
    case Phase::Checking:
      s.state = TorrentState::Checking;
      if (withFiles)
        s.fileDone = check ? check->FileBytesDone() : std::vector<int64_t>(catalog->files.size());
      break;
    case Phase::Checked:
      FillFromVerdict(s, withFiles);
      break;
    default: {
      const lt::torrent_status st = handle.status({});
      if (st.state == lt::torrent_status::checking_resume_data) {
        FillFromVerdict(s, withFiles);  // the library is still taking the verdict
      } else {
        s.state = tracker.State(st.state, st.num_peers, !st.current_tracker.empty());
        s.checkOver = StateTracker::CheckOver(st.state);
        if (withFiles)
          s.fileDone =
              CatalogBytes(*catalog, handle.file_progress(lt::torrent_handle::piece_granularity));
      }
      s.downloadRate = static_cast<float>(st.download_rate);
      s.payloadRate = static_cast<float>(st.download_payload_rate);
      s.uploadRate = static_cast<float>(st.upload_rate);
      s.totalDownload = st.total_download;
      s.totalUpload = st.total_upload;
      s.payloadDownloaded = st.total_payload_download;
      s.payloadUploaded = st.total_payload_upload;
      s.numConnections = st.num_connections;
      s.failedBytes = st.total_failed_bytes;
      s.numPeers = st.num_peers;
      s.numSeeds = st.num_seeds;
      s.distributedCopies = ConnectedCopies();
      if (phase == Phase::Added) FollowSources(st.num_peers);
      s.currentTracker = st.current_tracker;
      break;
    }
  }
  s.totalDone = Sum(s.fileDone);
  s.fileError = fileError;
  return s;
}

TorrentSession::TorrentSession() : impl(std::make_unique<Impl>()) {}
TorrentSession::~TorrentSession() = default;

void TorrentSession::ApplySettings(lt::settings_pack pack, lt::alert_category_t logged) {
  std::lock_guard guard(impl->lock);
  // PumpAlerts compares each alert with this set, but the library posts only what the mask in pack
  // lets through, so the mask has to cover the logged categories.
  impl->logged = logged;
  if (impl->sessionEnded) return;
  try {
    impl->session.apply_settings(std::move(pack));
  } catch (const std::exception&) {
  }
}

void TorrentSession::LimitEveryPeer() {
  std::lock_guard guard(impl->lock);
  if (impl->sessionEnded) return;
  try {
    // The namespace is needed: inside the class the plain name would find this method and not the
    // free function.
    mendwell::LimitEveryPeer(impl->session);
  } catch (const std::exception&) {
  }
}

bool TorrentSession::LoadTorrent(RepairMetainfo metainfo, const std::string& savePath,
                                 int maxConnections) {
  std::lock_guard guard(impl->lock);
  if (impl->sessionEnded || impl->phase != Impl::Phase::Empty) return false;
  impl->catalog = std::move(metainfo.catalog);
  // Must come before info is moved from on the next line. It also clears the tracker and peer
  // flags.
  impl->tracker.Reset(!metainfo.info->trackers().empty());
  impl->info = std::move(metainfo.info);
  impl->savePath = savePath;
  impl->maxConnections = maxConnections;
  impl->pendingLog.clear();
  return impl->MoveTo(Impl::Phase::Loaded);
}

bool TorrentSession::BeginDownload() {
  std::lock_guard guard(impl->lock);
  if (!impl->Live()) return false;
  impl->Advance();
  if (impl->phase != Impl::Phase::Checked || !impl->verdict) return false;
  lt::add_torrent_params params;
  params.ti = std::const_pointer_cast<lt::torrent_info>(impl->info);
  params.save_path = impl->savePath;
  // Paused and not auto-managed, so paused means paused. The pieces this process has
  // just hashed from the installed bytes are had; the library fetches only the rest.
  params.flags |= lt::torrent_flags::paused;
  params.flags &= ~lt::torrent_flags::auto_managed;
  const auto& good = impl->verdict->goodPieces;
  params.have_pieces.resize(static_cast<int>(good.size()), false);
  for (size_t p = 0; p < good.size(); ++p)
    if (good[p]) params.have_pieces.set_bit(lt::piece_index_t(static_cast<int>(p)));
  // Those pieces were hashed moments ago: the library need not look at every file again
  // (50,000 stats on the real set, inside the download). What its look would create, the
  // missing empty files, the engine creates; a file it cannot make ends the repair as a
  // file the download cannot write does.
  if (LibraryNeedNotLook(impl->info->files())) {
    params.flags |= lt::torrent_flags::no_verify_files;
    if (auto failed = CreateMissingEmptyFiles(*impl->verdict, *impl->catalog, impl->info->files());
        failed && !impl->fileError)
      impl->fileError = std::move(failed);
  }
  try {
    lt::error_code ec;
    lt::torrent_handle handle = impl->session.add_torrent(std::move(params), ec);
    if (ec || !handle.is_valid()) return false;
    handle.set_max_connections(impl->maxConnections);
    impl->handle = handle;
  } catch (const std::exception&) {
    return false;
  }
  if (!impl->MoveTo(Impl::Phase::Added)) return false;
  // What was complete before the download: the library says those files finished as it
  // takes them, and the whole torrent when nothing was missing.
  impl->completeAtAdd.assign(static_cast<size_t>(impl->info->files().num_files()), false);
  const std::vector<int64_t> done =
      FileBytesInGoodPieces(*impl->catalog, impl->verdict->pieceLength, good);
  for (size_t i = 0; i < impl->catalog->files.size(); ++i) {
    const CatalogFile& file = impl->catalog->files[i];
    const auto index = static_cast<size_t>(static_cast<int>(file.index));
    if (index < impl->completeAtAdd.size()) impl->completeAtAdd[index] = done[i] >= file.size;
  }
  impl->allCompleteAtAdd = std::all_of(good.begin(), good.end(), [](bool b) { return b; });
  // The library has the pieces: the check's readers and the files' facts go.
  impl->check.reset();
  impl->verdict = std::make_shared<const CheckVerdict>(impl->verdict->PiecesOnly());
  return true;
}

// Polls the check itself, so a caller need not take a snapshot first. Liveness is not tested: a
// verdict reached before StopTorrent can still be read after it.
std::shared_ptr<const CheckVerdict> TorrentSession::CheckVerdictNow() {
  std::lock_guard guard(impl->lock);
  impl->Advance();
  return impl->verdict;
}

std::optional<CheckFailure> TorrentSession::CheckFailureNow() {
  std::lock_guard guard(impl->lock);
  impl->Advance();
  return impl->checkFailure;
}

std::vector<SourceEvent> TorrentSession::TakeSourceEvents() {
  std::lock_guard guard(impl->lock);
  return std::exchange(impl->sourceEvents, {});
}

std::vector<SourceFault> TorrentSession::TakeSourceFaults() {
  std::lock_guard guard(impl->lock);
  if (impl->Live()) {
    try {
      impl->PumpAlerts();
    } catch (const std::exception&) {
    }
  }
  // Faults collected earlier are handed out even when the torrent is no longer live, unlike the
  // alert log, which is empty then.
  return std::exchange(impl->sourceFaults, {});
}

AlertLog TorrentSession::TakeAlertLog() {
  std::lock_guard guard(impl->lock);
  if (!impl->Live()) return {};
  try {
    impl->PumpAlerts();
  } catch (const std::exception&) {
  }
  AlertLog taken(std::make_move_iterator(impl->pendingLog.begin()),
                 std::make_move_iterator(impl->pendingLog.end()));
  impl->pendingLog.clear();
  return taken;
}

EngineSnapshot TorrentSession::Snapshot(bool withFiles) {
  std::lock_guard guard(impl->lock);
  try {
    return impl->Snapshot(withFiles);
  } catch (const std::exception&) {
    // A library exception looks the same as no torrent, so the getters built on this need no
    // handling of their own.
    return {};
  }
}

TorrentSession::HeldBackByCaps TorrentSession::SourcesHeldBackByCaps() {
  std::lock_guard guard(impl->lock);
  HeldBackByCaps held;
  if (!impl->Added()) return held;
  try {
    std::vector<lt::peer_info> peers;
    impl->handle.get_peer_info(peers);
    for (const lt::peer_info& peer : peers) {
      held.download = held.download || (peer.read_state & lt::peer_info::bw_limit);
      held.upload = held.upload || (peer.write_state & lt::peer_info::bw_limit);
    }
  } catch (const std::exception&) {
  }
  return held;
}

void TorrentSession::SetCheckedBytesSink(std::shared_ptr<CheckedBytesSink> sink) {
  std::lock_guard guard(impl->lock);
  // Read once, when ResumeTorrent creates the check; a sink set later does not reach a check that
  // already exists.
  impl->checkedBytesSink = std::move(sink);
}

// Acts on the check or on the library's torrent, whichever is at work. In the phases Loaded and
// Checked there is nothing to hold, and the call is not remembered.
void TorrentSession::PauseTorrent() {
  std::lock_guard guard(impl->lock);
  if (!impl->Live()) return;
  try {
    if (impl->phase == Impl::Phase::Checking) impl->check->Pause();
    if (impl->Added()) impl->handle.pause();
  } catch (const std::exception&) {
  }
}

void TorrentSession::ResumeTorrent() {
  std::lock_guard guard(impl->lock);
  if (!impl->Live()) return;
  try {
    switch (impl->phase) {
      case Impl::Phase::Loaded:
        impl->check = std::make_unique<PieceCheck>(impl->info, impl->catalog, CheckThreadCount(),
                                                   impl->checkedBytesSink);
        // The phase changes only after the check has been constructed: if that throws, the torrent
        // stays Loaded and the next resume tries again.
        impl->MoveTo(Impl::Phase::Checking);
        impl->check->Start();
        break;
      case Impl::Phase::Checking:
        impl->check->Resume();
        break;
      case Impl::Phase::Added:
        // Never auto-managed: the session's queue must not start or stop it.
        impl->handle.unset_flags(lt::torrent_flags::auto_managed);
        impl->handle.resume();
        break;
      default:
        break;  // checked: the library gets the torrent with BeginDownload
    }
  } catch (const std::exception&) {
  }
}

void TorrentSession::LookForSources() {
  std::lock_guard guard(impl->lock);
  if (!impl->Added()) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - impl->lastSourceSearch < kSourceSearchInterval) return;
  // Noted before the request, so a failed one uses up the interval too. After a search at 0 s, a
  // call at 4 s returns at once and one at 11 s asks again.
  impl->lastSourceSearch = now;
  try {
    // No delay, all trackers (-1), and without regard to the minimum interval they asked for.
    impl->handle.force_reannounce(0, -1, lt::torrent_handle::ignore_min_interval);
  } catch (const std::exception&) {
  }
}

bool TorrentSession::ReleaseFiles(std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  {
    std::lock_guard guard(impl->lock);
    if (!impl->Added()) return true;  // the library holds no file of the installation
    try {
      // The pause comes first so that no new pieces are requested. The flag is cleared before the
      // flush is queued, since one left over from an earlier call would end the wait at once. The
      // lock is given up before the wait because WaitForAlertFlag takes it itself.
      impl->handle.pause();
      impl->filesReleased = false;
      // Queued behind every disk job of the torrent; its alert says they are done.
      impl->handle.flush_cache();
    } catch (const std::exception&) {
      return false;
    }
  }
  return WaitForAlertFlag(deadline, [this] { return impl->filesReleased; });
}

bool TorrentSession::VerifyDownloadedPieces() {
  std::shared_ptr<const lt::torrent_info> info;
  std::shared_ptr<const TorrentCatalog> catalog;
  std::vector<bool> fetched;
  {
    std::lock_guard guard(impl->lock);
    if (!impl->Added() || !impl->verdict) return true;  // the library wrote nothing
    info = impl->info;
    catalog = impl->catalog;
    fetched = impl->verdict->goodPieces;
    fetched.flip();
  }
  if (std::none_of(fetched.begin(), fetched.end(), [](bool b) { return b; })) return true;
  // Outside the lock: the readers take a while, and the window's passes go on meanwhile.
  PieceCheck check(info, catalog, CheckThreadCount(), nullptr, fetched);
  check.Start();
  while (!check.Done()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const std::shared_ptr<const CheckVerdict> verdict = check.Verdict();
  if (!verdict) return false;  // a file could not be read
  for (size_t p = 0; p < fetched.size(); ++p)
    if (fetched[p] && !verdict->goodPieces[p]) return false;
  return true;
}

// Each round pumps and tests under the lock, then sleeps without it, so other threads can use the
// session meanwhile. If one of them pumps the awaited alert, its flag stays in impl and the next
// round finds it.
bool TorrentSession::WaitForAlertFlag(std::chrono::steady_clock::time_point deadline,
                                      const std::function<bool()>& seen) {
  for (;;) {
    {
      std::lock_guard guard(impl->lock);
      if (impl->sessionEnded) return false;
      try {
        impl->PumpAlerts();
      } catch (const std::exception&) {
        return false;
      }
      if (seen()) return true;
    }
    // The deadline is tested after the flag, so even a bound of 0 gives one pump and one look.
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::milliseconds(0)) return false;
    try {
      // Outside the lock: a session another thread ends meanwhile throws here.
      impl->session.wait_for_alert(std::chrono::duration_cast<lt::time_duration>(left));
    } catch (const std::exception&) {
      return false;
    }
  }
}

bool TorrentSession::WaitForDownloadEnd(std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  // The exchange consumes the flag: one change to seeding gives one true result, also when another
  // call pumped its alert before this wait began.
  if (WaitForAlertFlag(deadline, [this] { return std::exchange(impl->downloadEnded, false); }))
    return true;
  std::this_thread::sleep_until(deadline);  // also with the session ended: never a busy loop
  return false;
}

bool TorrentSession::StopTorrent() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  std::unique_ptr<PieceCheck> check;
  bool removing = false;
  {
    std::lock_guard guard(impl->lock);
    if (!impl->Live()) return true;
    // Taken out under the lock but destroyed after it, because the destruction waits for the
    // reader threads and would hold up every other call.
    check = std::move(impl->check);
    if (impl->Added()) {
      try {
        impl->handle.pause();
        impl->session.remove_torrent(impl->handle);
        removing = true;
      } catch (const std::exception&) {
      }
    }
    // Done even if the removal threw, so the torrent counts as stopped either way. The wait below
    // still works in this phase, as WaitForAlertFlag tests for the session's end and not for the
    // phase.
    impl->MoveTo(Impl::Phase::Stopped);
    impl->pendingLog.clear();
  }
  check.reset();  // cancels the readers and waits for them
  // The library confirms the removal with an alert: wait for it, never longer than 1 s.
  if (removing) WaitForAlertFlag(deadline, [this] { return impl->removedSeen; });
  return true;
}

void TorrentSession::EndSession(std::chrono::milliseconds bound) {
  std::unique_ptr<PieceCheck> check;
  std::shared_ptr<lt::session_proxy> proxy;
  {
    std::lock_guard guard(impl->lock);
    if (impl->sessionEnded) return;
    // Set before abort, under the same lock, so calls that get the lock later see it and leave the
    // session alone. A second EndSession returns at once.
    impl->sessionEnded = true;
    check = std::move(impl->check);
    try {
      proxy = std::make_shared<lt::session_proxy>(impl->session.abort());
    } catch (const std::exception&) {
      return;
    }
  }
  check.reset();
  // The proxy's destruction waits for the session's end (its last announces included);
  // the process may end before it does, so it runs on a thread of its own.
  auto ended = std::make_shared<std::promise<void>>();
  // The promise is shared with the thread, so it outlives this call when the bound runs out first
  // and set_value still has a valid target.
  std::future<void> endedFuture = ended->get_future();
  std::thread([proxy = std::move(proxy), ended]() mutable {
    proxy.reset();
    ended->set_value();
  }).detach();
  // Ready once proxy.reset() has returned, that is, once the session has ended. On a timeout the
  // detached thread goes on by itself.
  endedFuture.wait_for(bound);
}

std::string TorrentSession::GetTorrentName() {
  const auto s = Snapshot(false);
  return s.catalog ? s.catalog->name : std::string();
}

std::string TorrentSession::GetInfoHash() {
  const auto s = Snapshot(false);
  return s.catalog ? s.catalog->infoHash : std::string();
}

int32_t TorrentSession::GetPieceLength() {
  const auto s = Snapshot(false);
  return s.catalog ? s.catalog->pieceLength : 0;
}

int64_t TorrentSession::GetTotalSize() { return Snapshot(false).TotalSize(); }

int TorrentSession::GetFileCount() {
  const auto s = Snapshot(false);
  return s.catalog ? static_cast<int>(s.catalog->files.size()) : 0;
}

}  // namespace mendwell
