// Seeds a client folder: a libtorrent session on one port that announces to the metainfo's
// trackers and uploads the folder's files. No DHT, local peer discovery, UPnP or NAT-PMP.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <libtorrent/fwd.hpp>
#include <libtorrent/torrent_handle.hpp>

namespace mendwell::publish {

struct SeederOptions {
  std::filesystem::path folder;    // the client folder
  std::filesystem::path metainfo;  // the metainfo file of that folder
  std::string listenAddress = "127.0.0.1";
  int listenPort = 0;       // 0: any free port
  int uploadRateLimit = 0;  // bytes per second; 0: no limit
  bool seedMode = false;    // trust the folder, check each piece only when first uploaded
  std::string userAgent = std::string("mendwell-publish/") + MENDWELL_PUBLISH_VERSION;
};

class Seeder {
 public:
  // Told the check's progress (0 to 1) about five times a second; returning false gives up.
  using CheckProgress = std::function<bool(float progress)>;

  struct Status {
    bool seeding = false;
    int peers = 0;
    std::int64_t uploaded = 0;  // payload bytes
  };

  explicit Seeder(SeederOptions options);
  ~Seeder();
  Seeder(const Seeder&) = delete;
  Seeder& operator=(const Seeder&) = delete;

  // Listens, checks the folder against the metainfo (unless seed mode) and starts seeding. Nothing
  // is announced or uploaded before the check has found every piece. Returns false when the
  // progress callback gave up. Throws PublishError: kBadInput (metainfo), kNetwork (port),
  // kMismatch (the folder lacks pieces of the metainfo; the folder is never written to).
  bool Start(const CheckProgress& progress = {});
  enum class Announce {
    kDone,     // a tracker answered: a peer asking it from now on learns of this seeder
    kPending,  // no answer yet
    kFailed,   // every tracker of the metainfo has failed
  };
  // Where the first announce stands; kDone at once when the metainfo names no tracker.
  Announce AnnounceState();
  // Leaves the swarm (announces "stopped", bounded) and closes the session. Safe to call twice.
  void Stop();

  int ListenPort() const { return listenPort_; }
  std::string InfoHashHex() const { return infoHashHex_; }
  Status GetStatus() const;
  // Tracker replies and errors, file errors, since the last call: one line each.
  std::vector<std::string> TakeEvents();

 private:
  void WaitForListening();
  void CollectAlerts();

  SeederOptions options_;
  std::unique_ptr<lt::session> session_;
  lt::torrent_handle handle_;
  int listenPort_ = 0;
  std::string infoHashHex_;
  bool checked_ = false;
  int trackerCount_ = 0;
  bool announced_ = false;
  std::set<std::string> failedTrackers_;
  std::string fileError_;
  std::mutex eventsMutex_;
  std::vector<std::string> events_;
};

}  // namespace mendwell::publish
