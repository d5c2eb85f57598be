// `serve` under many clients at once: every download succeeds and the server's memory stays
// bounded; clients that connect and send nothing, or a header line a second, starve no one.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "publish/PublishFixtures.h"
#include "support/ProcessUsage.h"
#include "support/Sanitized.h"
#include "support/Wait.h"

namespace mendwell::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Far above what a server needs that streams each response in small chunks; far below what one
// needs that holds the responses of 200 clients in memory (200 x 2 MiB).
constexpr std::int64_t kMemoryBound = 160 * 1024 * 1024;

// The sample client served over HTTP alone by `serve` (a child process).
class ServeLoadTest : public testing::Test {
 protected:
  void SetUp() override {
    files = WriteSampleClient(dir.Path() / "client");
    ASSERT_EQ(RunPublish({"create", dir.Join("client"), "-o", dir.Join("client.torrent")}).exitCode,
              0);
    serve = std::make_unique<PublishProcess>(
        std::vector<std::string>{"serve", dir.Join("client"), "--torrent",
                                 dir.Join("client.torrent"), "--http-port", "0", "--no-seed",
                                 "--ready-file", dir.Join("ready")},
        dir);
    const auto ready = WaitForReadyFile(dir.Path() / "ready");
    ASSERT_EQ(ready.count("http_port"), 1u) << serve->Stderr();
    port = std::stoi(ready.at("http_port"));
  }
  // Stops the server: it ends cleanly.
  void StopServer() {
    serve->Signal(SIGTERM);
    EXPECT_EQ(serve->Wait(60s), 0) << serve->Stderr();
  }

  TempDir dir;
  std::map<std::string, std::string> files;
  std::unique_ptr<PublishProcess> serve;
  int port = 0;
};

TEST_F(ServeLoadTest, TwoHundredConcurrentDownloadsForTenSecondsAllSucceedInBoundedMemory) {
  const std::string& big = files.at("data/big.pak");
  const std::string metainfo = ReadFile(dir.Path() / "client.torrent");

  constexpr int kClients = 200;
  std::vector<int> successes(kClients, 0);
  std::atomic<int> failures{0};
  std::atomic<int> readyClients{0};
  const auto start = Clock::now() + 1s;
  std::vector<std::thread> clients;
  for (int client = 0; client < kClients; ++client) {
    clients.emplace_back([&, client] {
      ++readyClients;
      std::this_thread::sleep_until(start);
      // Whole files, ranges as a web seed client asks for them, and the metainfo, in turn.
      for (int round = 0; Clock::now() < start + 10s; ++round) {
        bool ok = false;
        switch ((client + round) % 3) {
          case 0:
            ok = RawGet(port, "/files/data/big.pak").body == big;
            break;
          case 1: {
            const std::size_t offset =
                (static_cast<std::size_t>(client) * 7919 + round) * 4096 % (big.size() - 65536);
            const auto response = RawGet(port, "/files/data/big.pak",
                                         "Range: bytes=" + std::to_string(offset) + "-" +
                                             std::to_string(offset + 65535) + "\r\n");
            ok = response.status == 206 && response.body == big.substr(offset, 65536);
            break;
          }
          default:
            ok = RawGet(port, "/stand_zq5.torrent").body == metainfo;
        }
        if (ok)
          ++successes[client];
        else
          ++failures;
      }
    });
  }
  for (auto& thread : clients) thread.join();
  const ProcessUsage usage = ReadProcessUsage(serve->Pid());

  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(std::count(successes.begin(), successes.end(), 0), 0);
  ASSERT_TRUE(usage.valid);
  if (!kSanitized) {
    EXPECT_LT(usage.peakRssBytes, kMemoryBound) << usage.peakRssBytes / 1048576 << " MiB";
  }
  int total = 0;
  for (int count : successes) total += count;
  std::cout << "downloads: " << total
            << ", peak memory of the server: " << usage.peakRssBytes / 1048576 << " MiB, CPU "
            << usage.cpuSeconds << " s\n";
  StopServer();
}

// Far longer than a download of the sample client takes on loopback, far shorter than a request
// waits that queues behind hundreds of slow clients.
constexpr auto kServedWithin = 5s;

TEST_F(ServeLoadTest, SlowHeaderAndIdleConnectionsDoNotStarveRealDownloadsAndAreCutOff) {
  const std::string& big = files.at("data/big.pak");

  // 300 that send a request line and then one header line a second (never stalling for more
  // than a second), 300 that connect and send nothing.
  constexpr int kSlow = 300, kIdle = 300;
  std::vector<std::unique_ptr<StalledConnection>> slow, idle;
  for (int i = 0; i < kSlow; ++i) {
    slow.push_back(
        std::make_unique<StalledConnection>(port, "GET /files/data/big.pak HTTP/1.1\r\n"));
    ASSERT_TRUE(slow.back()->Connected()) << i;
  }
  for (int i = 0; i < kIdle; ++i) {
    idle.push_back(std::make_unique<StalledConnection>(port, ""));
    ASSERT_TRUE(idle.back()->Connected()) << i;
  }
  std::atomic<bool> stopTrickle{false};
  std::thread trickle([&] {
    for (int line = 0; !stopTrickle; ++line) {
      for (const auto& connection : slow)
        connection->Send("X-Line-" + std::to_string(line) + ": still coming\r\n");
      for (int tick = 0; tick < 10 && !stopTrickle; ++tick) std::this_thread::sleep_for(100ms);
    }
  });
  const auto countOpen = [](const std::vector<std::unique_ptr<StalledConnection>>& connections) {
    int open = 0;
    for (const auto& connection : connections) open += connection->ClosedByServer() ? 0 : 1;
    return open;
  };

  // Real downloads beside them, each served within the bound.
  constexpr int kClients = 4;
  std::atomic<int> failures{0};
  std::vector<std::atomic<int>> served(kClients);
  std::vector<double> slowestSeconds(kClients, 0);
  const auto start = Clock::now();
  std::vector<std::thread> clients;
  for (int client = 0; client < kClients; ++client) {
    clients.emplace_back([&, client] {
      for (int round = 0; Clock::now() < start + 8s; ++round) {
        const auto begun = Clock::now();
        const bool ok =
            round % 2 ? RawGet(port, "/files/data/big.pak").body == big
                      : RawGet(port, "/files/data/big.pak", "Range: bytes=1000-70999\r\n").body ==
                            big.substr(1000, 70000);
        const double seconds = std::chrono::duration<double>(Clock::now() - begun).count();
        slowestSeconds[client] = std::max(slowestSeconds[client], seconds);
        if (ok)
          ++served[client];
        else
          ++failures;
      }
    });
  }
  // The first answers came while the slow and idle connections were still held open by the
  // server (one that waits for them to time out first has dropped them by then).
  const bool firstServed = WaitUntil(
      [&] {
        for (const auto& count : served)
          if (count == 0) return false;
        return true;
      },
      kServedWithin, 10ms);
  EXPECT_TRUE(firstServed) << "a client got no answer within the bound";
  if (firstServed) {
    EXPECT_GT(countOpen(slow), kSlow * 9 / 10);
    EXPECT_GT(countOpen(idle), kIdle * 9 / 10);
  }
  for (auto& thread : clients) thread.join();

  EXPECT_EQ(failures.load(), 0);
  for (int client = 0; client < kClients; ++client) {
    EXPECT_GT(served[client], 0) << client;
    EXPECT_LT(slowestSeconds[client], std::chrono::duration<double>(kServedWithin).count())
        << client;
  }
  int total = 0;
  double slowest = 0;
  for (int client = 0; client < kClients; ++client) {
    total += served[client];
    slowest = std::max(slowest, slowestSeconds[client]);
  }
  std::cout << "beside " << kSlow << " slow-header and " << kIdle << " idle connections: " << total
            << " downloads, the slowest " << slowest << " s\n";
  // The slow ones are cut off although they keep sending, the idle ones too.
  EXPECT_TRUE(WaitUntil([&] { return countOpen(slow) == 0 && countOpen(idle) == 0; }, 40s, 200ms))
      << countOpen(slow) << " slow and " << countOpen(idle) << " idle connections still open";
  stopTrickle = true;
  trickle.join();
  // Served after all that, too.
  EXPECT_EQ(RawGet(port, "/files/data/big.pak").body, big);
  StopServer();
}

}  // namespace
}  // namespace mendwell::test
