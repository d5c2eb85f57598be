/*
 * Defines the options of the `serve` subcommand and runs it: an HTTP server for the metainfo and
 * the folder's files and, unless --no-seed is given, a BitTorrent seeder over the same folder.
 * AddServeCommand binds the options to a ServeArgs, which RunServe reads once parsing is done.
 * RunServe checks its input, starts HTTP, then the seeder, waits a bounded time for the first
 * announce, writes the ready file, prints "ready" and loops until a signal. Bad input leaves as a
 * PublishError; a signal, even during start-up, ends in kExitOk.
 */
#include "ServeCommand.h"

#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>

#include "ExitCodes.h"
#include "publish/ClientFileServer.h"
#include "publish/MetainfoBuilder.h"
#include "publish/Platform.h"
#include "publish/Seeder.h"
#include "publish/TorrentFiles.h"

namespace mendwell::publish {

namespace fs = std::filesystem;

namespace {

// How long `serve` waits for its first announce before it says ready all the same.
constexpr auto kAnnounceTimeout = std::chrono::seconds(30);

// The path part of an http(s) URL, or "" when there is none.
std::string UrlPath(const std::string& url) {
  const auto scheme = url.find("://");
  if (scheme == std::string::npos) return "";
  const auto slash = url.find('/', scheme + 3);
  return slash == std::string::npos ? "" : url.substr(slash);
}

std::string DefaultFilesPath(const lt::torrent_info& torrent) {
  for (const auto& seed : torrent.web_seeds()) {
    const std::string path = UrlPath(seed.url);
    if (path.size() > 1 && path.back() == '/') return path;
  }
  return "/files/";
}

bool IsLoopback(const std::string& address) {
  return address.rfind("127.", 0) == 0 || address == "::1";
}

}  // namespace

// The options keep references to the fields of args, so args must outlive the parsing. The
// defaults shown in the help are read from those fields here, which makes the initializers in
// ServeArgs the one place to change them.
CLI::App* AddServeCommand(CLI::App& app, ServeArgs& args) {
  CLI::App* serve = app.add_subcommand(
      "serve",
      "Serve the metainfo and the client's files over HTTP (a web seed with Range support) and\n"
      "seed the folder, until SIGINT or SIGTERM. Prints the URLs it serves, then a line "
      "\"ready\".");
  serve->add_option("client-folder", args.folder, "The correct client folder")->required();
  serve->add_option("--torrent", args.torrent, "The folder's metainfo file (from `create`)")
      ->required();
  serve->add_option("--bind", args.bind, "Address to serve and seed on (loopback by default)")
      ->capture_default_str();
  serve->add_option("--http-port", args.httpPort, "HTTP port (0: any free port)")
      ->capture_default_str()
      ->check(CLI::Range(0, 65535));
  serve
      ->add_option("--seed-port", args.seedPort, "BitTorrent port of the seeder (0: any free port)")
      ->capture_default_str()
      ->check(CLI::Range(0, 65535));
  serve->add_option("--upload-limit", args.uploadLimit, "Seeder upload limit in bytes/s (0: none)")
      ->capture_default_str()
      ->check(CLI::NonNegativeNumber);
  serve->add_option("--torrent-path", args.torrentPath, "URL path of the metainfo")
      ->capture_default_str();
  // No default is captured here: an empty value tells RunServe to derive the path from the
  // metainfo.
  serve->add_option("--files-path", args.filesPath,
                    "URL path of the web seed (default: the path of the metainfo's first web "
                    "seed URL, else /files/)");
  serve->add_flag("--seed-mode", args.seedMode,
                  "Trust the folder: skip the full check before seeding (each piece is still "
                  "checked when first uploaded)");
  serve->add_flag("--no-seed", args.noSeed, "Serve over HTTP only, without a BitTorrent seeder");
  serve->add_option("--ready-file", args.readyFile,
                    "Once serving, write key=value lines here (torrent_url, web_seed_url, "
                    "http_port, seed_port, info_hash)");
  serve->footer(kExitCodesHelp);
  return serve;
}

int RunServe(const ServeArgs& args) {
  ShutdownSignals signals;  // before any thread starts
  std::error_code ec;
  // With an error code the test returns false instead of throwing, so a missing path, a plain file
  // and a failed lookup all end in the same kBadInput error.
  if (!fs::is_directory(args.folder, ec))
    throw PublishError(ErrorKind::kBadInput, "client folder not found: " + args.folder);
  // Decoded before a port is opened, so bad metainfo ends the command before any URL is printed.
  const auto torrent = LoadMetainfo(args.torrent);
  if (!IsLoopback(args.bind))
    std::cerr << "note: serving beyond this machine on " << args.bind << "\n";

  ClientFileServerOptions http;
  http.folder = args.folder;
  http.metainfo = args.torrent;
  http.torrentPath = args.torrentPath;
  http.filesPath = args.filesPath.empty() ? DefaultFilesPath(*torrent) : args.filesPath;
  http.bindAddress = args.bind;
  http.port = args.httpPort;
  ClientFileServer server(http);
  // The URLs and the port are read only after this: with --http-port 0 the system picks the port
  // during the start.
  server.Start();
  std::cout << "metainfo: " << server.MetainfoUrl() << "\n"
            << "web seed: " << server.WebSeedUrl() << std::endl;

  // Stays empty with --no-seed, which the code below tests for. Declared after server, it is
  // destroyed before it on every way out, including the early returns.
  std::optional<Seeder> seeder;
  if (!args.noSeed) {
    SeederOptions seed;
    seed.folder = args.folder;
    seed.metainfo = args.torrent;
    seed.listenAddress = args.bind;
    seed.listenPort = args.seedPort;
    seed.uploadRateLimit = args.uploadLimit;
    seed.seedMode = args.seedMode;
    seeder.emplace(seed);
    bool interrupted = false;
    const bool started = seeder->Start([&](float progress) {
      std::cerr << "checking: " << static_cast<int>(progress * 100) << "%\n";
      // A zero timeout only polls, so the check is not held up. The callback returns false once a
      // signal has come, and a false from Start ends the command as an ordinary stop.
      interrupted = signals.Wait(std::chrono::milliseconds(0));
      return !interrupted;
    });
    if (!started) {
      std::cout << "stopped" << std::endl;
      return kExitOk;
    }
    std::cout << "seeding: " << args.bind << ":" << seeder->ListenPort() << " info-hash "
              << seeder->InfoHashHex() << std::endl;
    // A client that asks the tracker once "ready" is out must hear of this seeder at once.
    if (!torrent->trackers().empty()) {
      // A steady clock keeps the limit right when the system time is changed. The 100 ms signal
      // wait below also paces the polling, about 300 rounds at most.
      const auto deadline = std::chrono::steady_clock::now() + kAnnounceTimeout;
      Seeder::Announce announce = seeder->AnnounceState();
      while (announce == Seeder::Announce::kPending &&
             std::chrono::steady_clock::now() < deadline) {
        if (signals.Wait(std::chrono::milliseconds(100))) {
          seeder->Stop();
          std::cout << "stopped" << std::endl;
          return kExitOk;
        }
        announce = seeder->AnnounceState();
      }
      // An announce still pending at the deadline takes the else branch too; in both cases serving
      // goes on.
      if (announce == Seeder::Announce::kDone)
        std::cout << "announced" << std::endl;
      else
        std::cerr << "note: no tracker answered the announce; peers learn of this seeder at a "
                     "later one\n";
    }
  }

  if (!args.readyFile.empty()) {
    // Written after both services are up and before "ready" is printed, so whoever waits for that
    // line can read the file. Without a seeder seed_port is 0, while info_hash still comes from
    // the metainfo.
    std::ostringstream ready;
    ready << "torrent_url=" << server.MetainfoUrl() << "\n"
          << "web_seed_url=" << server.WebSeedUrl() << "\n"
          << "http_port=" << server.Port() << "\n"
          << "seed_port=" << (seeder ? seeder->ListenPort() : 0) << "\n"
          << "info_hash=" << InfoHashHex(*torrent) << "\n";
    const std::string text = ready.str();
    WriteFileAtomically(args.readyFile, std::vector<char>(text.begin(), text.end()));
  }
  std::cout << "ready" << std::endl;

  // The wait is also the pace of the loop: seeder events are printed up to about half a second
  // late.
  while (!signals.Wait(std::chrono::milliseconds(500))) {
    if (!seeder) continue;
    for (const auto& event : seeder->TakeEvents()) std::cout << "event: " << event << std::endl;
  }
  std::cout << "stopping" << std::endl;
  // Read while the seeder is still running; the HTTP total is read after the server has stopped.
  const std::int64_t uploaded = seeder ? seeder->GetStatus().uploaded : 0;
  if (seeder) seeder->Stop();
  server.Stop();
  std::cout << "served: " << server.FileBytesServed() << " bytes of files over HTTP, " << uploaded
            << " bytes to peers" << std::endl;
  std::cout << "stopped" << std::endl;
  return kExitOk;
}

}  // namespace mendwell::publish
