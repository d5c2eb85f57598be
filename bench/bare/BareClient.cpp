// bench_bare_client: the floor a repair is measured against, what a user would run instead.
// Plain libtorrent 2.0 over TCP (outgoing uTP off, as the repair's engine has) with the
// library's default session settings, add-torrent flags and disk back end (memory-mapped)
// otherwise, except what the network rules require (no DHT, local peer discovery, UPnP or
// NAT-PMP; listening on 127.0.0.1 only), plus the fix-ups the library needs to end with a
// correct installation: read-only bits lifted and files cut to 0 bytes removed before the
// torrent is added, over-long files trimmed once it seeds.
//
// It prints "phase NAME" the moment each phase after the start-up begins (fix-ups, check,
// download, trim, end), so that a caller stamping the lines times each phase; gives up
// after --timeout seconds.
#include <signal.h>

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/session_params.hpp>
#include <libtorrent/torrent_status.hpp>

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "FixUps.h"
#include "InstalledFiles.h"
#include "engine/DiscoveryOff.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> stopRequested{false};

void OnSignal(int) { stopRequested.store(true); }

void Phase(const char* name) {
  std::printf("phase %s\n", name);
  std::fflush(stdout);
}

lt::session_params SessionParams(int listenPort, bool verbose, bool utp) {
  lt::settings_pack pack = mendwell::DiscoveryOffSettings();
  pack.set_str(lt::settings_pack::listen_interfaces, "127.0.0.1:" + std::to_string(listenPort));
  // The library tries uTP first, on loopback too, where it moves pieces far slower than TCP.
  pack.set_bool(lt::settings_pack::enable_outgoing_utp, utp);
  // What the client must hear of: the check's end, state changes and file errors.
  pack.set_int(lt::settings_pack::alert_mask,
               lt::alert_category::error | lt::alert_category::status |
                   lt::alert_category::storage |
                   (verbose ? lt::alert_category::tracker | lt::alert_category::connect |
                                  lt::alert_category::peer
                            : lt::alert_category_t{}));
  return lt::session_params(std::move(pack));
}

struct Options {
  std::string torrentPath;
  std::string savePath;
  int listenPort = 0;
  double timeout = 600;
  bool verbose = false;
  bool noFixUps = false;
  bool utp = false;
  int pollMs = 0;
  std::vector<std::string> fixUpsOnly;
};

// The fix-ups alone, no session: for another client measured on the same copy.
int RunFixUpsOnly(const Options& options, const std::vector<bare::InstalledFile>& files) {
  for (const std::string& name : options.fixUpsOnly)
    std::printf("%s: %d files\n", name.c_str(), bare::RunFixUp(name, files));
  return 0;
}

void PrintVerbose(const lt::alert* alert, Clock::time_point start) {
  if (!(alert->category() & (lt::alert_category::tracker | lt::alert_category::error |
                             lt::alert_category::connect | lt::alert_category::peer)) &&
      !lt::alert_cast<lt::state_changed_alert>(alert))
    return;
  std::fprintf(stderr, "%.3f %s\n", std::chrono::duration<double>(Clock::now() - start).count(),
               alert->message().c_str());
}

// Adds the torrent, lets the library check and download, and returns an empty text once it
// seeds, else what went wrong. The session is ended by the caller.
std::string CheckAndDownload(lt::session& session, lt::torrent_handle& handle,
                             std::shared_ptr<lt::torrent_info> info, const Options& options,
                             Clock::time_point start) {
  Phase("check");
  lt::add_torrent_params params;
  params.ti = std::move(info);
  params.save_path = options.savePath;
  lt::error_code ec;
  handle = session.add_torrent(std::move(params), ec);
  if (ec) return "cannot add the torrent: " + ec.message();

  const auto deadline = start + std::chrono::duration<double>(options.timeout);
  bool checked = false;
  auto lastStatus = Clock::now();
  for (;;) {
    if (stopRequested.load()) return "interrupted";
    if (Clock::now() >= deadline) return "timed out";
    session.wait_for_alert(std::chrono::milliseconds(options.pollMs > 0 ? options.pollMs : 100));
    if (options.pollMs > 0) {
      // As a window's refresh does: status and file progress on a pace (diagnosis).
      for (int i = 0; i < 10; ++i) handle.status({});
      for (int i = 0; i < 3; ++i) handle.file_progress(lt::torrent_handle::piece_granularity);
    }
    std::vector<lt::alert*> alerts;
    session.pop_alerts(&alerts);
    for (lt::alert* alert : alerts) {
      if (lt::alert_cast<lt::torrent_checked_alert>(alert) && !checked) {
        checked = true;
        Phase("download");
      }
      if (auto* error = lt::alert_cast<lt::torrent_error_alert>(alert)) return error->message();
      if (auto* error = lt::alert_cast<lt::file_error_alert>(alert)) return error->message();
      if (options.verbose) PrintVerbose(alert, start);
    }
    if (options.verbose && Clock::now() - lastStatus >= std::chrono::seconds(1)) {
      lastStatus = Clock::now();
      const lt::torrent_status st = handle.status({});
      std::fprintf(stderr, "%.3f state %d progress %.4f peers %d rate %d B/s%s\n",
                   std::chrono::duration<double>(lastStatus - start).count(),
                   static_cast<int>(st.state), st.progress, st.num_peers, st.download_payload_rate,
                   (st.flags & lt::torrent_flags::paused) ? " paused" : "");
    }
    if (checked && handle.status({}).state == lt::torrent_status::seeding) return {};
  }
}

// Removes the torrent (bounded wait), which closes its files.
void RemoveTorrent(lt::session& session, const lt::torrent_handle& handle) {
  if (!handle.is_valid()) return;
  session.remove_torrent(handle);
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    session.wait_for_alert(std::chrono::milliseconds(100));
    std::vector<lt::alert*> alerts;
    session.pop_alerts(&alerts);
    for (lt::alert* alert : alerts)
      if (lt::alert_cast<lt::torrent_removed_alert>(alert)) return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "The floor client: plain libtorrent over TCP with its default settings and disk back end "
      "otherwise. Lifts "
      "read-only bits and removes files cut to 0 bytes, adds the torrent over SAVE_PATH, lets "
      "the library check the files and download the missing pieces, trims over-long files "
      "once it seeds and exits. Prints \"phase NAME\" as each phase begins. Exit code 0 when "
      "seeding, 1 on an error or timeout, 2 for a bad command line.",
      "bench_bare_client"};
  Options options;
  app.add_option("--torrent", options.torrentPath, "the metainfo file")
      ->required()
      ->check(CLI::ExistingFile);
  app.add_option("--save-path", options.savePath, "the installed folder")
      ->required()
      ->check(CLI::ExistingDirectory);
  app.add_option("--listen-port", options.listenPort, "port on 127.0.0.1 (0: any free port)")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str();
  app.add_option("--timeout", options.timeout, "give up after this many seconds")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  app.add_flag("-v,--verbose", options.verbose,
               "print the tracker's answers, state changes and the status every second");
  app.add_option("--poll-ms", options.pollMs,
                 "ask the library for the torrent's status (10 calls) and file progress (3 "
                 "calls) every this many milliseconds, as a window's refresh does (0: never)")
      ->check(CLI::Range(0, 10000))
      ->capture_default_str();
  app.add_flag("--no-fix-ups", options.noFixUps,
               "leave the folder as it is: shows what the library does on its own (diagnosis)");
  app.add_flag("--utp", options.utp,
               "connect over uTP as well, the library's default (a measurement of its own, not "
               "the floor: on loopback uTP is far slower than TCP)");
  app.add_option("--fix-ups-only", options.fixUpsOnly,
                 "run only these fix-ups over SAVE_PATH and exit, no session (for another "
                 "client measured on the same copy)")
      ->check(CLI::IsMember(bare::kFixUpNames));
  CLI11_PARSE(app, argc, argv);

  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);

  const auto start = Clock::now();
  std::shared_ptr<lt::torrent_info> info;
  std::vector<bare::InstalledFile> files;
  try {
    info = bare::LoadMetainfo(options.torrentPath);
    files = bare::FilesOf(*info, options.savePath);
    if (!options.fixUpsOnly.empty()) return RunFixUpsOnly(options, files);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_bare_client: %s\n", error.what());
    return 1;
  }

  std::string failure;
  int trimmed = 0;
  {
    lt::session session(SessionParams(options.listenPort, options.verbose, options.utp));
    lt::torrent_handle handle;
    try {
      Phase("fix-ups");
      if (!options.noFixUps) {
        const bare::FixUpCounts counts = bare::FixUpsBeforeCheck(files, true, true);
        std::printf("fix-ups: %d files made writable, %d files cut to 0 bytes removed\n",
                    counts.madeWritable, counts.removed);
      }
      failure = CheckAndDownload(session, handle, info, options, start);
      Phase("trim");
      if (failure.empty() && !options.noFixUps) trimmed = bare::TrimOverlongFiles(files);
    } catch (const std::exception& error) {
      failure = error.what();
    }
    Phase("end");
    if (handle.is_valid())
      std::printf("downloaded: %lld bytes\n",
                  static_cast<long long>(handle.status({}).total_payload_download));
    std::printf("trimmed: %d files\n", trimmed);
    RemoveTorrent(session, handle);
    // The session's own end: the tracker hears "stopped", the threads are joined.
  }
  if (!failure.empty()) {
    std::fprintf(stderr, "bench_bare_client: %s\n", failure.c_str());
    return 1;
  }
  std::printf("seeding: yes\n");
  return 0;
}
