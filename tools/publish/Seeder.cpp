/*
 * Start loads the metainfo, opens a session, waits for its TCP port and adds the torrent, then
 * polls until the check of the folder ends. What the library reports arrives as alerts:
 * WaitForListening consumes those of the port, and afterwards CollectAlerts turns the rest into
 * flags, failed trackers and event lines under eventsMutex_. AnnounceState and TakeEvents collect
 * pending alerts before they answer, so their results are current without a thread for it. Stop,
 * also run by the destructor, ends the session; when Start throws or gives up, the session stays
 * open until then.
 */
#include "publish/Seeder.h"

#include <chrono>
#include <thread>

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/ip_filter.hpp>
#include <libtorrent/posix_disk_io.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/session_params.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/torrent_status.hpp>

#include "engine/DiscoveryOff.h"
#include "publish/PublishError.h"
#include "publish/TorrentFiles.h"

namespace mendwell::publish {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kListenTimeout = std::chrono::seconds(10);
// A check whose progress stands still this long has hung.
constexpr auto kCheckStallTimeout = std::chrono::seconds(120);
constexpr auto kPollInterval = std::chrono::milliseconds(200);

std::string ListenInterface(const std::string& address, int port) {
  const bool v6 = address.find(':') != std::string::npos;
  return (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

lt::settings_pack SessionSettings(const SeederOptions& options) {
  lt::settings_pack settings = DiscoveryOffSettings();
  settings.set_str(lt::settings_pack::listen_interfaces,
                   ListenInterface(options.listenAddress, options.listenPort));
  // With this and the next setting the library tries neither the following ports nor one picked by
  // the system, so a port in use surfaces as a failure in WaitForListening.
  settings.set_int(lt::settings_pack::max_retry_port_bind, 0);
  settings.set_bool(lt::settings_pack::listen_system_port_fallback, false);
  // Several players of one machine or network may repair at once.
  settings.set_bool(lt::settings_pack::allow_multiple_connections_per_ip, true);
  settings.set_int(lt::settings_pack::upload_rate_limit, options.uploadRateLimit);
  settings.set_str(lt::settings_pack::user_agent, options.userAgent);
  settings.set_bool(lt::settings_pack::announce_to_all_trackers, true);
  settings.set_bool(lt::settings_pack::announce_to_all_tiers, true);
  // In seconds; bounds how long Stop can be held up by trackers that do not answer the "stopped"
  // announce.
  settings.set_int(lt::settings_pack::stop_tracker_timeout, 2);
  // WaitForListening and CollectAlerts depend on these categories; without status, for instance,
  // the end of the check would go unnoticed.
  settings.set_int(lt::settings_pack::alert_mask,
                   lt::alert_category::error | lt::alert_category::status |
                       lt::alert_category::tracker | lt::alert_category::storage);
  return settings;
}

// By default the library puts peers of local networks (loopback among them) into a class of their
// own that no rate limit applies to. Every address goes into the global class instead, so the
// upload limit holds for every peer.
lt::ip_filter EveryPeerGlobal() {
  lt::ip_filter classes;
  // The filter maps address ranges to a bit mask of peer classes, not to a class number, hence the
  // shift.
  const auto global = 1u << static_cast<std::uint32_t>(lt::session::global_peer_class_id);
  classes.add_rule(lt::make_address("0.0.0.0"), lt::make_address("255.255.255.255"), global);
  classes.add_rule(lt::make_address("::"),
                   lt::make_address("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"), global);
  return classes;
}

}  // namespace

Seeder::Seeder(SeederOptions options) : options_(std::move(options)) {}

Seeder::~Seeder() { Stop(); }

bool Seeder::Start(const CheckProgress& progress) {
  std::error_code ec;
  // With ec passed, a path that cannot be examined gives false and ends in the same PublishError
  // instead of a filesystem exception.
  if (!fs::is_directory(options_.folder, ec))
    throw PublishError(ErrorKind::kBadInput,
                       "client folder not found: " + options_.folder.string());
  // Loaded before the session exists, so an unreadable metainfo file fails without opening a port.
  const auto torrent = LoadMetainfo(options_.metainfo.string());
  infoHashHex_ = publish::InfoHashHex(*torrent);
  trackerCount_ = static_cast<int>(torrent->trackers().size());
  const fs::path folder = fs::canonical(options_.folder);

  lt::session_params params(SessionSettings(options_));
  params.disk_io_constructor = lt::posix_disk_io_constructor;
  session_ = std::make_unique<lt::session>(std::move(params));
  session_->set_peer_class_filter(EveryPeerGlobal());
  // Has to come before the torrent is added: it discards the alerts it does not look for, and
  // could otherwise swallow the one that reports the end of the check.
  WaitForListening();

  lt::add_torrent_params atp;
  atp.ti = torrent;
  atp.save_path = folder.string();
  // The files lie in the client folder itself, whatever the torrent's name.
  for (const auto& file : ClientFilesOf(*torrent))
    atp.renamed_files[file.index] = (folder / file.relativePath).string();
  // The library's queue would otherwise pause and resume the torrent by its own rules.
  atp.flags &= ~lt::torrent_flags::auto_managed;
  if (options_.seedMode) {
    atp.flags &= ~lt::torrent_flags::paused;
    atp.flags |= lt::torrent_flags::seed_mode;
    handle_ = session_->add_torrent(std::move(atp));
    return true;
  }
  // Check first and stay paused after the check, so that nothing is announced, uploaded or
  // written when the folder does not match.
  atp.flags |= lt::torrent_flags::paused | lt::torrent_flags::stop_when_ready;
  handle_ = session_->add_torrent(std::move(atp));
  // The torrent was added paused, and the check runs only once it is resumed; stop_when_ready
  // pauses it again when the check is over.
  handle_.resume();

  // Below any real progress, so the first round counts as a change and starts the stall clock.
  float lastProgress = -1;
  auto lastChange = Clock::now();
  for (;;) {
    CollectAlerts();
    const lt::torrent_status status = handle_.status();
    if (status.errc)
      throw PublishError(ErrorKind::kMismatch, "cannot check the client folder: " +
                                                   status.errc.message() + " " + fileError_);
    if (checked_) {
      if (!status.is_seeding) {
        std::string missing;
        std::vector<std::int64_t> have;
        // Counts only bytes in pieces that passed the check. An intact file that shares a piece
        // with a damaged neighbour is therefore listed as well.
        handle_.file_progress(have, lt::torrent_handle::piece_granularity);
        for (const auto& file : ClientFilesOf(*torrent))
          if (have[static_cast<int>(file.index)] < file.size)
            missing += (missing.empty() ? "" : ", ") + file.relativePath;
        throw PublishError(
            ErrorKind::kMismatch,
            "the client folder does not match the metainfo; differing files: " + missing);
      }
      // The second resume lifts the pause left by stop_when_ready; announcing and uploading begin
      // here.
      handle_.resume();
      return true;
    }
    if (status.progress != lastProgress) {
      lastProgress = status.progress;
      lastChange = Clock::now();
    } else if (Clock::now() - lastChange > kCheckStallTimeout) {
      throw PublishError(ErrorKind::kMismatch, "the check of the client folder stalled");
    }
    if (progress && !progress(status.progress)) return false;
    // Paces the loop: returns early when an alert arrives, otherwise after the poll interval.
    session_->wait_for_alert(kPollInterval);
  }
}

Seeder::Announce Seeder::AnnounceState() {
  CollectAlerts();
  std::lock_guard lock(eventsMutex_);
  // One reply from any tracker is enough, even if others failed. Failures are counted by distinct
  // URL: with two trackers, one failing three times still leaves the state pending.
  if (trackerCount_ == 0 || announced_) return Announce::kDone;
  return static_cast<int>(failedTrackers_.size()) >= trackerCount_ ? Announce::kFailed
                                                                   : Announce::kPending;
}

void Seeder::WaitForListening() {
  const auto deadline = Clock::now() + kListenTimeout;
  while (Clock::now() < deadline) {
    session_->wait_for_alert(kPollInterval);
    std::vector<lt::alert*> alerts;
    session_->pop_alerts(&alerts);
    for (lt::alert* a : alerts) {
      if (auto* ok = lt::alert_cast<lt::listen_succeeded_alert>(a);
          ok && ok->socket_type == lt::socket_type_t::tcp) {
        // The port really bound, which matters when port 0 was requested. Successes of other
        // socket types are passed over, since the wait is for TCP.
        listenPort_ = ok->port;
        return;
      }
      if (auto* failed = lt::alert_cast<lt::listen_failed_alert>(a))
        throw PublishError(ErrorKind::kNetwork,
                           "cannot listen for peers on " +
                               ListenInterface(options_.listenAddress, options_.listenPort) + ": " +
                               failed->error.message());
    }
  }
  throw PublishError(ErrorKind::kNetwork, "the peer port did not open in time");
}

void Seeder::CollectAlerts() {
  std::lock_guard lock(eventsMutex_);
  // After Stop there is no session left, but flags and events gathered earlier can still be read.
  if (!session_) return;
  std::vector<lt::alert*> alerts;
  // The alerts belong to the session and are valid only until the next pop, so their texts are
  // copied within this call.
  session_->pop_alerts(&alerts);
  for (lt::alert* a : alerts) {
    if (lt::alert_cast<lt::torrent_checked_alert>(a)) checked_ = true;
    if (auto* e = lt::alert_cast<lt::file_error_alert>(a)) fileError_ = e->message();
    if (lt::alert_cast<lt::tracker_reply_alert>(a)) announced_ = true;
    if (auto* e = lt::alert_cast<lt::tracker_error_alert>(a))
      failedTrackers_.insert(e->tracker_url());
    if (lt::alert_cast<lt::tracker_reply_alert>(a) || lt::alert_cast<lt::tracker_error_alert>(a) ||
        lt::alert_cast<lt::tracker_warning_alert>(a) || lt::alert_cast<lt::file_error_alert>(a))
      events_.push_back(a->message());
  }
}

std::vector<std::string> Seeder::TakeEvents() {
  // Called before locking, because CollectAlerts takes the same non-recursive mutex.
  CollectAlerts();
  std::lock_guard lock(eventsMutex_);
  return std::exchange(events_, {});
}

Seeder::Status Seeder::GetStatus() const {
  Status result;
  // Before the torrent is added and after Stop the handle is invalid, and the defaults are
  // returned.
  if (!handle_.is_valid()) return result;
  const lt::torrent_status status = handle_.status();
  // A torrent with every piece counts as seeding for the library even while paused, so the pause
  // is tested too.
  result.seeding = status.is_seeding && !(status.flags & lt::torrent_flags::paused);
  result.peers = status.num_peers;
  result.uploaded = status.all_time_upload;
  return result;
}

void Seeder::Stop() {
  std::lock_guard lock(eventsMutex_);
  if (!session_) return;
  handle_ = {};
  // abort starts the shutdown, and the proxy's destructor waits for it to finish at the end of
  // this function. The proxy is destroyed before the lock, so other callers that need the mutex
  // wait until the session is gone.
  lt::session_proxy proxy = session_->abort();
  session_.reset();
}

}  // namespace mendwell::publish
