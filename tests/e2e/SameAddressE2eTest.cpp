// Several peers behind one address, as behind a shared connection (an internet café, a
// campus, carrier-grade NAT), with a real opentracker on loopback where every peer is
// 127.0.0.1: the tracker lists dead ports of the live seeder's address beside its own, or
// the only source is one that connects in from a listed address. The repair completes.
#include <gtest/gtest.h>
#include <httplib.h>
#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/bdecode.hpp>
#include <libtorrent/torrent_handle.hpp>

#include <filesystem>
#include <thread>

#include "E2eClient.h"
#include "engine/MetainfoLoader.h"
#include "support/CliProcess.h"
#include "support/ClientFolder.h"
#include "support/FreePort.h"
#include "support/TempDir.h"
#include "support/TestSwarm.h"
#include "support/Wait.h"

namespace fs = std::filesystem;

namespace mendwell::test {
namespace {

using namespace std::chrono_literals;

std::string PercentEncoded(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += "%" + hex.substr(i, 2);
  return out;
}

// One announce to the tracker from 127.0.0.1 as a peer listening on port (a seed when left
// is 0); the ports of 127.0.0.1 the tracker lists back, in its order.
std::vector<int> Announce(const std::string& trackerUrl, const std::string& infoHashHex, int port,
                          const std::string& peerId, int left) {
  const auto hostStart = trackerUrl.find("//") + 2;
  const auto pathStart = trackerUrl.find('/', hostStart);
  httplib::Client tracker("http://" + trackerUrl.substr(hostStart, pathStart - hostStart));
  tracker.set_connection_timeout(5);
  tracker.set_read_timeout(5);
  const std::string query = trackerUrl.substr(pathStart) +
                            "?info_hash=" + PercentEncoded(infoHashHex) + "&peer_id=" + peerId +
                            "&port=" + std::to_string(port) +
                            "&uploaded=0&downloaded=0&left=" + std::to_string(left) +
                            "&compact=1&numwant=50"
                            "&event=started";
  const auto answer = tracker.Get(query);
  std::vector<int> ports;
  if (!answer || answer->status != 200) return ports;
  lt::error_code ec;
  const lt::bdecode_node root = lt::bdecode(answer->body, ec);
  if (ec) return ports;
  const std::string peers(root.dict_find_string_value("peers"));
  for (size_t at = 0; at + 6 <= peers.size(); at += 6)
    ports.push_back(static_cast<unsigned char>(peers[at + 4]) * 256 +
                    static_cast<unsigned char>(peers[at + 5]));
  return ports;
}

// count ports beside from, above it (step 1) or below it (step -1), that nobody listens on.
std::vector<int> DeadPortsBeside(int from, int step, int count) {
  std::vector<int> ports;
  for (int port = from + step;
       ports.size() < static_cast<size_t>(count) && port > 1024 && port < 65536; port += step)
    if (PortIsFree(port)) ports.push_back(port);
  return ports;
}

// A seeding session of the client on a loopback port of its own; it tells no tracker of
// itself unless announce is set.
struct Seeder {
  std::unique_ptr<lt::session> session = StartSeederSession(0);
  lt::torrent_handle torrent;

  void Seed(const fs::path& client, const std::string& metainfoBytes, bool announce) {
    TempDir scratch;
    WriteFile(scratch.Path() / "seed.torrent", metainfoBytes);
    auto loaded = LoadMetainfo(scratch.Join("seed.torrent"));
    ASSERT_TRUE(loaded);
    lt::add_torrent_params params;
    params.ti = std::make_shared<lt::torrent_info>(*loaded->info);
    if (!announce) params.ti->clear_trackers();
    params.save_path = client.string();
    params.flags |= lt::torrent_flags::seed_mode;
    torrent = session->add_torrent(std::move(params));
    if (announce) {
      ASSERT_TRUE(WaitForFirstAnnounce(*session));
    }
  }
  int Port() const { return session->listen_port(); }
};

class SameAddressE2e : public testing::Test {
 protected:
  void SetUp() override {
    WriteClientFolder(client, E2eLayout());
    CopyFolder(client, install);
    DamageInstallation(install);
    NewSwarm();
  }
  // A fresh tracker (and metainfo server), with no seeder: the tests start their own.
  void NewSwarm() {
    swarm.reset();
    SwarmOptions options;
    options.seeder = false;
    swarm = std::make_unique<TestSwarm>(client, options);
    WriteRepairConfig(install, swarm->MetainfoUrl());
  }
  // Three dead seeds of 127.0.0.1 announced to the tracker, beside the seeder's port (as
  // seeders that were stopped, or runs that completed and were killed, leave them).
  void AnnounceDeadSeeds(int seederPort, int step) {
    deadPorts = DeadPortsBeside(seederPort, step, 3);
    ASSERT_EQ(deadPorts.size(), 3u);
    for (size_t i = 0; i < deadPorts.size(); ++i)
      Announce(swarm->TrackerUrl(), swarm->InfoHashHex(), deadPorts[i],
               "-DEAD" + std::to_string(i) + std::string(14, 'x'), 0);
  }
  void ExpectRepaired(const CliResult& result) {
    ASSERT_TRUE(result.exited) << result.out << result.err;
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(Differences(FolderFiles(client), FolderFiles(install)), "");
  }

  TempDir work;
  fs::path client = work.Path() / "client";
  fs::path install = work.Path() / "install";
  std::unique_ptr<TestSwarm> swarm;
  std::vector<int> deadPorts;
};

// Three dead ports of the seeder's address, announced as seeds before the seeder (as
// seeders that were stopped, or repairs that completed and were killed, leave them): the
// tracker lists them before the seeder's port or after it (it lists seeds by port, the
// highest first). One peer per address would keep only the port listed last, a dead one
// in the second case, and starve until the next announce half an hour later.
TEST_F(SameAddressE2e, ARepairCompletesWhenTheTrackerListsDeadPortsOfTheSeedersAddress) {
  for (const bool deadFirst : {true, false}) {
    SCOPED_TRACE(deadFirst ? "dead ports listed before the seeder's" : "listed after it");
    const fs::path copy = work.Path() / "copy";
    CopyFolder(install, copy);
    NewSwarm();
    Seeder seeder;
    AnnounceDeadSeeds(seeder.Port(), deadFirst ? 1 : -1);
    seeder.Seed(client, swarm->MetainfoBytes(), true);
    const std::vector<int> listed = Announce(swarm->TrackerUrl(), swarm->InfoHashHex(), 1,
                                             "-LOOK-" + std::string(14, 'y'), 1000);
    const auto at = [&](int port) { return std::find(listed.begin(), listed.end(), port); };
    ASSERT_NE(at(seeder.Port()), listed.end());
    for (int port : deadPorts) {
      ASSERT_NE(at(port), listed.end()) << port;
      EXPECT_EQ(at(port) < at(seeder.Port()), deadFirst) << port;
    }

    const CliResult result = RunCli({"--install-dir", install.string()}, LoopbackEngineEnv(), 120s);
    ExpectRepaired(result);
    // The next round starts from the damaged copy, in the same folder.
    fs::remove_all(install);
    fs::rename(copy, install);
  }
}

// No one listens where the tracker says: the seeder (not announced itself) connects in from
// the address the tracker lists with dead ports only.
TEST_F(SameAddressE2e, ASourceBehindAListedAddressThatConnectsInIsTaken) {
  Seeder seeder;
  AnnounceDeadSeeds(seeder.Port(), 1);
  seeder.Seed(client, swarm->MetainfoBytes(), false);
  const CliProcess::Env env = LoopbackEngineEnv();
  const int repairPort = std::stoi(env.front().second);
  CliProcess repair({"--install-dir", install.string()}, env);
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (repair.Stdout().find("Summary:") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    seeder.torrent.connect_peer(
        {lt::make_address_v4("127.0.0.1"), static_cast<uint16_t>(repairPort)});
    std::this_thread::sleep_for(500ms);
  }
  ExpectRepaired(repair.Wait(60s));
}

}  // namespace
}  // namespace mendwell::test
