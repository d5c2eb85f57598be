// Many repairs at once of one published client on loopback, as players of one release would run
// them: each mendwell-cli with its own damaged copy of the installation and its own loopback
// address (127.0.0.2, 127.0.0.3, ...), all started together against one origin:
//   - the publisher: `mendwell-publish serve` seeding with an upload limit; the metainfo names
//     the tracker only, so every byte a player does not get from another player costs the
//     publisher's upload;
//   - nginx alone: the metainfo names the tracker and nginx as web seed, no BitTorrent seeder.
// Both use a real opentracker. What the benchmark reports is measured along the way.
#pragma once

#include "support/Nginx.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace mendwell::test {

enum class SwarmOrigin { kPublisher, kNginx };

struct SwarmPlan {
  SwarmOrigin origin = SwarmOrigin::kPublisher;
  int repairs = 5;
  std::int64_t clientBytes = 8 * 1024 * 1024;  // in 8 files; about 20 % of it is damaged
  int uploadLimit = 512 * 1024;                // the publisher's, bytes per second
  std::chrono::seconds timeout = std::chrono::seconds(600);  // for all the repairs together
  // kNginx: the recipe inside standalone.conf, or in Debian's layout beside its default site.
  NginxSite::Layout nginxLayout = NginxSite::Layout::Standalone;
};

struct SwarmOutcome {
  int repaired = 0;                   // exit code 0 and every file byte-identical
  std::vector<std::string> failures;  // one line per repair that was not
  double seconds = 0;                 // from the start of the repairs to the end of the last one
  std::int64_t damagedBytes = 0;      // the bytes of the pieces one installation lacks
  std::int64_t downloadedBytes = 0;   // what the repairs report as downloaded, together
  std::int64_t originBytes = 0;       // what the origin sent: to peers, or the web seed's files
  double originCpuSeconds = 0;
  double originPeakCpuPercent = 0;  // of one core, the highest over 0.5 s windows
  std::int64_t originPeakRssBytes = 0;
  std::string load;  // the machine's load averages when the repairs ended
};

// Sets up the client, the tracker and the origin, runs the repairs and tears everything down.
SwarmOutcome RunRepairSwarm(const SwarmPlan& plan);

}  // namespace mendwell::test
