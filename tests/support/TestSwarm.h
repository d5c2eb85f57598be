// A complete little swarm on loopback for one correct client folder: its v1
// metainfo, a real opentracker, a libtorrent seeder and an HTTP server that
// serves the metainfo (and, if asked, the files as a web seed).
#pragma once

#include <libtorrent/session.hpp>

#include <filesystem>
#include <memory>
#include <string>

#include "support/HttpTestServer.h"
#include "support/Metainfo.h"
#include "support/Opentracker.h"

namespace mendwell::test {

// A seeding session on a free loopback port with DHT, LSD, UPnP and NAT-PMP off. The
// upload limit (0: none) holds on loopback too, since every address is in the global class.
std::unique_ptr<lt::session> StartSeederSession(int uploadRateLimit);
// Waits (bounded) for the seeder's first tracker reply, so that a client that asks the
// tracker at once learns of it. False when none came.
bool WaitForFirstAnnounce(lt::session& seeder);

struct SwarmOptions {
  std::string name = ".";  // metainfo name; otherwise the client folder's own name
  int pieceSize = 16384;
  bool tracker = true;       // run opentracker and list it
  bool deadTracker = false;  // list a tracker URL where nothing listens instead
  bool webSeed = false;      // serve the files over HTTP and list that web seed
  bool seeder = true;        // run a seeding libtorrent session
  int uploadRateLimit = 0;   // seeder's upload limit in bytes per second, 0 none
};

class TestSwarm {
 public:
  TestSwarm(const std::filesystem::path& clientFolder, const SwarmOptions& options = {});
  ~TestSwarm();

  std::string MetainfoUrl() const { return http->Url("/client.torrent"); }
  const std::string& InfoHashHex() const { return metainfo.infoHashHex; }
  const std::string& TrackerUrl() const { return trackerUrl; }
  const std::string& MetainfoBytes() const { return metainfo.bytes; }
  // Writes the metainfo to a file.
  void WriteMetainfo(const std::filesystem::path& file) const;
  HttpTestServer& Http() { return *http; }
  // Changes the seeder's upload limit (0: none).
  void SetUploadRateLimit(int bytesPerSecond);

 private:
  std::unique_ptr<HttpTestServer> http;
  std::unique_ptr<Opentracker> tracker;
  std::unique_ptr<lt::session> seeder;
  Metainfo metainfo;
  std::string trackerUrl;
};

}  // namespace mendwell::test
