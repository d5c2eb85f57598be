// bench_bare_client: the floor a repair is measured against. A plain libtorrent client
// that adds one torrent over an installed folder, lets the library check it, downloads
// the missing pieces from the swarm and exits once it seeds: no backups, no trimming,
// no window. Its session has what the repair engine's has (no DHT, local peer
// discovery, UPnP or NAT-PMP; POSIX disk back end), listens on 127.0.0.1 only and
// gives up after --timeout seconds.
#include <signal.h>

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/mmap_disk_io.hpp>
#include <libtorrent/posix_disk_io.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/session_params.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> stopRequested{false};

void OnSignal(int) { stopRequested.store(true); }

double SecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

lt::session_params SessionParams(int listenPort, bool posixDisk, bool verbose, int hashingThreads) {
  lt::settings_pack pack;
  if (hashingThreads > 0) pack.set_int(lt::settings_pack::hashing_threads, hashingThreads);
  pack.set_str(lt::settings_pack::listen_interfaces, "127.0.0.1:" + std::to_string(listenPort));
  pack.set_bool(lt::settings_pack::listen_system_port_fallback, false);
  pack.set_bool(lt::settings_pack::enable_dht, false);
  pack.set_bool(lt::settings_pack::enable_lsd, false);
  pack.set_bool(lt::settings_pack::enable_upnp, false);
  pack.set_bool(lt::settings_pack::enable_natpmp, false);
  pack.set_int(lt::settings_pack::alert_mask,
               lt::alert_category::error | lt::alert_category::status |
                   lt::alert_category::storage | lt::alert_category::tracker |
                   (verbose ? lt::alert_category::connect | lt::alert_category::peer
                            : lt::alert_category_t{}));
  lt::session_params params(std::move(pack));
  params.disk_io_constructor =
      posixDisk ? lt::posix_disk_io_constructor : lt::mmap_disk_io_constructor;
  return params;
}

// A metainfo named "." keeps its files directly in the save path; the library would
// put them below a folder named after the info-hash, so that level is dropped.
void FilesDirectlyInSavePath(lt::torrent_info& info, const std::string& metainfoName) {
  if (metainfoName != ".") return;
  const lt::file_storage& files = info.files();
  const std::string level = info.name();
  for (lt::file_index_t i : files.file_range()) {
    const std::string path = files.file_path(i);
    if (path.size() > level.size() + 1 && path.compare(0, level.size(), level) == 0 &&
        path[level.size()] == '/')
      info.rename_file(i, path.substr(level.size() + 1));
  }
}

std::string MetainfoName(const std::string& path) {
  std::vector<char> bytes;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
      bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
  }
  lt::error_code ec;
  const lt::bdecode_node root = lt::bdecode(bytes, ec);
  if (ec || root.type() != lt::bdecode_node::dict_t) return {};
  const lt::bdecode_node info = root.dict_find_dict("info");
  return info ? std::string(info.dict_find_string_value("name")) : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "The bare libtorrent client: adds the torrent over SAVE_PATH, lets the library check "
      "the files, downloads the missing pieces from the swarm and exits when it seeds. Prints "
      "the check, download and total times. Exit code 0 when seeding, 1 on an error or "
      "timeout, 2 for a bad command line.",
      "bench_bare_client"};
  std::string torrentPath;
  std::string savePath;
  int listenPort = 0;
  double timeout = 600;
  std::string disk = "posix";
  bool verbose = false;
  bool pauseAfterCheck = false;
  int hashingThreads = 0;
  int pollMs = 0;
  app.add_option("--torrent", torrentPath, "the metainfo file")
      ->required()
      ->check(CLI::ExistingFile);
  app.add_option("--save-path", savePath, "the installed folder")
      ->required()
      ->check(CLI::ExistingDirectory);
  app.add_option("--listen-port", listenPort, "port on 127.0.0.1 (0: any free port)")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str();
  app.add_option("--timeout", timeout, "give up after this many seconds")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  app.add_option("--disk", disk, "disk back end (the repair engine uses posix)")
      ->check(CLI::IsMember({"posix", "mmap"}))
      ->capture_default_str();
  app.add_flag("-v,--verbose", verbose,
               "print the tracker's answers, state changes and the status every second");
  app.add_option("--hashing-threads", hashingThreads,
                 "the library's hashing threads (0: its default, as the repair engine)")
      ->check(CLI::Range(0, 64))
      ->capture_default_str();
  app.add_option("--poll-ms", pollMs,
                 "ask the library for the torrent's status (10 calls) and file progress (3 "
                 "calls) every this many milliseconds, as a window's refresh does (0: never)")
      ->check(CLI::Range(0, 10000))
      ->capture_default_str();
  app.add_flag("--pause-after-check", pauseAfterCheck,
               "stop when the check is over and resume at once, as the repair does (which "
               "keeps the check from announcing or writing before the backups)");
  CLI11_PARSE(app, argc, argv);

  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);

  const auto start = Clock::now();
  lt::error_code ec;
  auto info = std::make_shared<lt::torrent_info>(torrentPath, ec);
  if (ec) {
    std::fprintf(stderr, "bench_bare_client: cannot load %s: %s\n", torrentPath.c_str(),
                 ec.message().c_str());
    return 1;
  }
  FilesDirectlyInSavePath(*info, MetainfoName(torrentPath));

  lt::session session(SessionParams(listenPort, disk == "posix", verbose, hashingThreads));
  lt::add_torrent_params params;
  params.ti = info;
  params.save_path = savePath;
  // Started at once and never queued: the check runs, then the download follows it.
  params.flags &= ~(lt::torrent_flags::paused | lt::torrent_flags::auto_managed);
  if (pauseAfterCheck) params.flags |= lt::torrent_flags::stop_when_ready;
  auto added = Clock::now();  // the moment the library has the torrent, see below
  lt::torrent_handle handle = session.add_torrent(std::move(params), ec);
  if (ec) {
    std::fprintf(stderr, "bench_bare_client: cannot add the torrent: %s\n", ec.message().c_str());
    return 1;
  }

  const auto deadline = start + std::chrono::duration<double>(timeout);
  std::optional<Clock::time_point> checked;
  std::optional<Clock::time_point> seeding;
  std::string failure;
  auto lastStatus = Clock::now();
  while (!seeding && failure.empty()) {
    if (stopRequested.load()) failure = "interrupted";
    if (Clock::now() >= deadline) failure = "timed out";
    if (!failure.empty()) break;
    session.wait_for_alert(std::chrono::milliseconds(pollMs > 0 ? pollMs : 100));
    if (pollMs > 0) {
      for (int i = 0; i < 10; ++i) handle.status({});
      for (int i = 0; i < 3; ++i) handle.file_progress(lt::torrent_handle::piece_granularity);
    }
    std::vector<lt::alert*> alerts;
    session.pop_alerts(&alerts);
    for (lt::alert* alert : alerts) {
      // The check is timed from the library's torrent_added (the torrent is built, the
      // check begins) to torrent_checked, as the repair times it from its resume.
      if (lt::alert_cast<lt::add_torrent_alert>(alert)) added = Clock::now();
      if (lt::alert_cast<lt::torrent_checked_alert>(alert) && !checked) checked = Clock::now();
      if (pauseAfterCheck && lt::alert_cast<lt::torrent_paused_alert>(alert)) handle.resume();
      if (auto* error = lt::alert_cast<lt::torrent_error_alert>(alert)) failure = error->message();
      if (auto* error = lt::alert_cast<lt::file_error_alert>(alert)) failure = error->message();
      if (verbose &&
          (alert->category() & (lt::alert_category::tracker | lt::alert_category::error |
                                lt::alert_category::connect | lt::alert_category::peer) ||
           lt::alert_cast<lt::state_changed_alert>(alert)))
        std::fprintf(stderr, "%.3f %s\n", SecondsBetween(start, Clock::now()),
                     alert->message().c_str());
    }
    if (verbose && Clock::now() - lastStatus >= std::chrono::seconds(1)) {
      lastStatus = Clock::now();
      const lt::torrent_status st = handle.status({});
      std::fprintf(stderr, "%.3f state %d progress %.4f peers %d rate %d B/s%s\n",
                   SecondsBetween(start, lastStatus), static_cast<int>(st.state), st.progress,
                   st.num_peers, st.download_payload_rate,
                   (st.flags & lt::torrent_flags::paused) ? " paused" : "");
    }
    if (checked && handle.status({}).state == lt::torrent_status::seeding) seeding = Clock::now();
  }

  const lt::torrent_status status = handle.status({});
  if (checked) std::printf("check: %.3f s\n", SecondsBetween(added, *checked));
  if (checked && seeding) std::printf("download: %.3f s\n", SecondsBetween(*checked, *seeding));
  std::printf("downloaded: %lld bytes\n", static_cast<long long>(status.total_payload_download));
  // The torrent is removed, which closes its files; the session's own shutdown (the
  // tracker's "stopped", joining its threads) is left out, as the repair leaves it out.
  session.remove_torrent(handle);
  const auto removeDeadline = Clock::now() + std::chrono::seconds(10);
  for (bool removed = false; !removed && Clock::now() < removeDeadline;) {
    session.wait_for_alert(std::chrono::milliseconds(100));
    std::vector<lt::alert*> alerts;
    session.pop_alerts(&alerts);
    for (lt::alert* alert : alerts)
      if (lt::alert_cast<lt::torrent_removed_alert>(alert)) removed = true;
  }
  std::printf("total: %.3f s\n", SecondsBetween(start, Clock::now()));
  if (!failure.empty())
    std::fprintf(stderr, "bench_bare_client: %s\n", failure.c_str());
  else
    std::printf("seeding: yes\n");
  std::fflush(nullptr);
  std::_Exit(failure.empty() ? 0 : 1);
}
