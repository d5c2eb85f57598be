/*
 * Builds a swarm in dependency order: the tracker's port is chosen early because its URL goes into
 * the metainfo, the metainfo gives the info-hash for the tracker's whitelist, and the seeder
 * starts last. If both tracker and seeder run, the constructor returns only after the seeder's
 * first tracker reply. The HTTP server hands out the same metainfo bytes that the seeder loads.
 */
#include "support/TestSwarm.h"

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/settings_pack.hpp>

#include <stdexcept>

#include "engine/EveryPeerLimited.h"
#include "engine/MetainfoLoader.h"
#include "support/FreePort.h"
#include "support/LoopbackSession.h"
#include "support/TempDir.h"
#include "support/Wait.h"

namespace mendwell::test {

std::unique_ptr<lt::session> StartSeederSession(int uploadRateLimit) {
  lt::settings_pack pack =
      LoopbackSessionPack("127.0.0.1:" + std::to_string(FreePort()),
                          lt::alert_category::tracker | lt::alert_category::error);
  // Peers on loopback share one address, and without this a second connection from it would be
  // refused.
  pack.set_bool(lt::settings_pack::allow_multiple_connections_per_ip, true);
  pack.set_int(lt::settings_pack::upload_rate_limit, uploadRateLimit);
  pack.set_str(lt::settings_pack::user_agent, "mendwell-test-seeder");
  auto session = std::make_unique<lt::session>(std::move(pack));
  LimitEveryPeer(*session);  // the upload limit holds on loopback too
  return session;
}

bool WaitForFirstAnnounce(lt::session& seeder) {
  bool announced = false;
  WaitUntil(
      [&] {
        // Popped alerts are gone for later callers, and the pointers are good only until the next
        // pop_alerts.
        std::vector<lt::alert*> alerts;
        seeder.pop_alerts(&alerts);
        for (auto* alert : alerts)
          if (lt::alert_cast<lt::tracker_reply_alert>(alert)) announced = true;
        return announced;
      },
      std::chrono::seconds(30), std::chrono::milliseconds(10));
  return announced;
}

TestSwarm::TestSwarm(const std::filesystem::path& clientFolder, const SwarmOptions& options) {
  // The empty last component gives the path a trailing slash, so parent_path() drops only that:
  // /x/client and /x/client/ both give the root /x/client and the name client.
  const std::filesystem::path folder = clientFolder.lexically_normal() / "";
  const std::filesystem::path root = folder.parent_path();
  const std::string folderName = root.filename().string();
  const std::string name = options.name == "." ? "." : folderName;

  http = std::make_unique<HttpTestServer>();
  const int trackerPort = FreePort();
  MetainfoOptions meta;
  meta.name = name;
  meta.pieceSize = options.pieceSize;
  if (options.tracker || options.deadTracker)
    meta.trackers.push_back("http://127.0.0.1:" + std::to_string(trackerPort) + "/announce");
  if (options.webSeed) meta.webSeeds.push_back(http->Url("/seed/"));
  metainfo = MakeMetainfo(root, meta);
  if (!meta.trackers.empty()) trackerUrl = meta.trackers.front();

  // The library asks a web seed for <url><torrent name>/<path>; a "." name is
  // replaced by the info-hash in hex.
  const std::string seedLevel = name == "." ? metainfo.infoHashHex : name;
  if (options.webSeed) http->ServeFolder("/seed/" + seedLevel + "/", root);
  http->Get("/client.torrent",
            [bytes = metainfo.bytes](const httplib::Request&, httplib::Response& res) {
              res.set_content(bytes, "application/x-bittorrent");
            });
  http->Start();

  // With deadTracker the URL is in the metainfo but no tracker is started on its port, even if
  // tracker is also set.
  if (options.tracker && !options.deadTracker)
    tracker =
        std::make_unique<Opentracker>(std::vector<std::string>{metainfo.infoHashHex}, trackerPort);

  if (options.seeder) {
    seeder = StartSeederSession(options.uploadRateLimit);
    TempDir scratch;
    WriteMetainfo(scratch.Path() / "seed.torrent");
    auto loaded = LoadMetainfo(scratch.Join("seed.torrent"));
    if (!loaded) throw std::runtime_error("seeder cannot load the metainfo");
    lt::add_torrent_params params;
    params.ti = loaded->info;
    // libtorrent looks for the files under save_path/name, so a folder /x/client with the name
    // client needs /x, while the name "." needs /x/client itself.
    params.save_path = name == "." ? root.string() : root.parent_path().string();
    // seed_mode takes the files as complete without hashing them first. Plain assignment also
    // drops the default paused and auto_managed flags, so the torrent starts at once.
    params.flags = lt::torrent_flags::seed_mode;
    seeder->add_torrent(std::move(params));
    // The first announce must be in before a client asks for peers.
    if (tracker && !WaitForFirstAnnounce(*seeder))
      throw std::runtime_error("seeder did not reach the tracker");
  }
}

TestSwarm::~TestSwarm() {
  // The seeder ends while the tracker and the web server are still up.
  seeder.reset();
  tracker.reset();
  http.reset();
}

void TestSwarm::WriteMetainfo(const std::filesystem::path& file) const {
  WriteFile(file, metainfo.bytes);
}

void TestSwarm::SetUploadRateLimit(int bytesPerSecond) {
  if (!seeder) return;
  // A pack with one setting leaves the session's others as they are.
  lt::settings_pack pack;
  pack.set_int(lt::settings_pack::upload_rate_limit, bytesPerSecond);
  seeder->apply_settings(std::move(pack));
}

}  // namespace mendwell::test
