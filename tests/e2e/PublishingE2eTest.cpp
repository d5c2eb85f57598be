// The maker's side with standard servers and at scale: the repository's nginx configuration
// serving a published client next to opentracker, a repair through them with no seeder at all,
// and several repairs at once against the publisher, feeding each other.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <iostream>
#include <regex>
#include <sstream>

#include "E2eClient.h"
#include "RepairSwarm.h"
#include "support/CliProcess.h"
#include "support/ClientFolder.h"
#include "support/FreePort.h"
#include "support/Nginx.h"
#include "support/TempDir.h"
#include "support/TestSwarm.h"

namespace fs = std::filesystem;

namespace mendwell::test {
namespace {

std::string Figures(const SwarmOutcome& outcome) {
  std::ostringstream text;
  text << outcome.repaired << " repaired in " << outcome.seconds << " s; damaged per copy "
       << outcome.damagedBytes << " B, downloaded together " << outcome.downloadedBytes
       << " B, origin sent " << outcome.originBytes << " B; origin CPU " << outcome.originCpuSeconds
       << " s (peak " << outcome.originPeakCpuPercent << " %), peak RSS "
       << outcome.originPeakRssBytes / 1048576 << " MiB; load " << outcome.load;
  for (const auto& failure : outcome.failures) text << "\n" << failure;
  return text.str();
}

class NginxRecipeE2e : public testing::TestWithParam<NginxSite::Layout> {};

const char* LayoutName(NginxSite::Layout layout) {
  return layout == NginxSite::Layout::Standalone ? "Standalone" : "DebianSites";
}

}  // namespace

void PrintTo(NginxSite::Layout layout, std::ostream* out) { *out << LayoutName(layout); }

namespace {

// The recipe's headers and refusals, in a server of its own and in Debian's layout beside the
// default site; there a request for another host is the default site's.
TEST_P(NginxRecipeE2e, ServesTheMetainfoAndTheFilesWithTheRecipesHeaders) {
  TempDir work;
  OpenToEveryone(work.Path());
  const fs::path client = work.Path() / "client";
  WriteClientFolder(client, DefaultClientLayout());
  const int httpPort = FreePort();
  const fs::path metainfo = work.Path() / "client.torrent";
  const CliResult created =
      CliProcess({"create", client.string(), "-o", metainfo.string(), "--web-seed",
                  "http://127.0.0.1:" + std::to_string(httpPort) + "/files/"},
                 {}, kMendwellPublish)
          .Wait(std::chrono::seconds(60));
  ASSERT_EQ(created.exitCode, 0) << created.err;
  std::smatch hash;
  ASSERT_TRUE(std::regex_search(created.out, hash, std::regex("info-hash ([0-9a-f]{40})")));
  fs::create_symlink("/etc/hostname", client / "link.txt");
  NginxSite site{client, metainfo, hash[1]};
  site.layout = GetParam();
  Nginx nginx(site, httpPort);

  httplib::Client http("127.0.0.1", httpPort);
  const auto torrent = http.Get("/stand_zq5.torrent");
  ASSERT_TRUE(torrent);
  EXPECT_EQ(torrent->status, 200);
  EXPECT_EQ(torrent->body, ReadFile(metainfo));
  EXPECT_EQ(torrent->get_header_value("Content-Type"), "application/x-bittorrent");
  EXPECT_EQ(torrent->get_header_value("Cache-Control"), "no-cache");
  EXPECT_FALSE(torrent->get_header_value("ETag").empty());

  // The web seed's requests: <files path><info-hash>/<path>, one range each.
  const std::string file = DefaultClientLayout().front().path;
  const std::string bytes = ReadFile(client / file);
  const std::string base = "/files/" + std::string(hash[1]) + "/";
  const auto range = http.Get(base + file, {{"Range", "bytes=10-109"}});
  ASSERT_TRUE(range);
  EXPECT_EQ(range->status, 206);
  EXPECT_EQ(range->body, bytes.substr(10, 100));
  EXPECT_EQ(range->get_header_value("Cache-Control"), "public, max-age=31536000, immutable");

  struct Case {
    std::string target;
    httplib::Headers headers;
    int status;
  };
  const std::vector<Case> cases = {
      {base + file, {{"Range", "bytes=999999999-"}}, 416},
      {base + "link.txt", {}, 403},                              // a link is never followed
      {"/files/" + std::string(40, '0') + "/" + file, {}, 404},  // another release
      {base + "../client.torrent", {}, 404},
      {"/client.torrent", {}, 404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const auto response = http.Get(c.target, c.headers);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, c.status);
  }
  const auto post = http.Post("/stand_zq5.torrent", "x", "text/plain");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 403);

  // The server answers for its name only; any other host is the default site's (Debian's:
  // its 404 for a file its root does not hold), or, standing alone, still the recipe's.
  const auto otherHost =
      http.Get("/stand_zq5.torrent", {{"Host", "other.example:" + std::to_string(httpPort)}});
  ASSERT_TRUE(otherHost);
  if (GetParam() == NginxSite::Layout::DebianSites) {
    EXPECT_EQ(otherHost->status, 404);
    EXPECT_TRUE(otherHost->get_header_value("Cache-Control").empty());
  } else {
    EXPECT_EQ(otherHost->status, 200);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, NginxRecipeE2e,
                         testing::Values(NginxSite::Layout::Standalone,
                                         NginxSite::Layout::DebianSites),
                         [](const testing::TestParamInfo<NginxSite::Layout>& info) {
                           return LayoutName(info.param);
                         });

// A repair through the recipe on a stock Debian nginx: its own nginx.conf and default site.
TEST(NginxRecipeRepairE2e, ADamagedClientIsRepairedThroughNginxAndOpentrackerWithNoSeeder) {
  SwarmPlan plan;
  plan.origin = SwarmOrigin::kNginx;
  plan.nginxLayout = NginxSite::Layout::DebianSites;
  plan.repairs = 1;
  const SwarmOutcome outcome = RunRepairSwarm(plan);
  EXPECT_EQ(outcome.repaired, 1) << Figures(outcome);
  // Every missing piece came from nginx: no one else had it.
  EXPECT_GE(outcome.originBytes, outcome.damagedBytes) << Figures(outcome);
  std::cout << "nginx, 1 repair: " << Figures(outcome) << "\n";
}

// With the loopback hook's address, a repair's connections leave from that address: here those
// to a web seed, which records where each request came from.
TEST(RepairSwarmE2e, ARepairConnectsFromItsOwnLoopbackAddress) {
  TempDir work;
  const fs::path client = work.Path() / "client";
  const fs::path install = work.Path() / "install";
  WriteClientFolder(client, DefaultClientLayout());
  SwarmOptions options;
  options.tracker = false;
  options.seeder = false;
  options.webSeed = true;
  TestSwarm swarm(client, options);
  CopyFolder(client, install);
  fs::remove(install / DefaultClientLayout().front().path);
  WriteRepairConfig(install, swarm.MetainfoUrl());

  const CliResult result =
      RunCli({"--install-dir", install.string()}, LoopbackEngineEnv("127.0.0.9"));
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  int seedRequests = 0;
  for (const auto& request : swarm.Http().Requests()) {
    if (request.path.rfind("/seed/", 0) != 0) continue;
    ++seedRequests;
    EXPECT_EQ(request.remoteAddress, "127.0.0.9") << request.path;
  }
  EXPECT_GT(seedRequests, 0);
}

TEST(RepairSwarmE2e, FiveRepairsAtOnceEndByteIdenticalAndFeedEachOther) {
  SwarmPlan plan;
  plan.repairs = 5;
  const SwarmOutcome outcome = RunRepairSwarm(plan);
  EXPECT_EQ(outcome.repaired, 5) << Figures(outcome);
  // Without the players feeding each other the publisher would upload every copy's damage.
  EXPECT_LT(outcome.originBytes, plan.repairs * outcome.damagedBytes) << Figures(outcome);
  EXPECT_GT(outcome.originBytes, 0) << Figures(outcome);
  std::cout << "publisher, 5 repairs: " << Figures(outcome) << "\n";
}

}  // namespace
}  // namespace mendwell::test
