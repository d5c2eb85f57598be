// `serve` under many clients at once: every download succeeds and the server's memory stays
// bounded.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "publish/PublishFixtures.h"
#include "support/ProcessUsage.h"

namespace mendwell::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Sanitizers multiply a process's memory (shadow memory, quarantine, a fake stack per thread):
// the bound below holds for plain builds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Far above what a server needs that streams each response in small chunks; far below what one
// needs that holds the responses of 200 clients in memory (200 x 2 MiB).
constexpr std::int64_t kMemoryBound = 160 * 1024 * 1024;

TEST(ServeLoadTest, TwoHundredConcurrentDownloadsForTenSecondsAllSucceedInBoundedMemory) {
  TempDir dir;
  const auto files = WriteSampleClient(dir.Path() / "client");
  ASSERT_EQ(RunPublish({"create", dir.Join("client"), "-o", dir.Join("client.torrent")}).exitCode,
            0);
  PublishProcess serve({"serve", dir.Join("client"), "--torrent", dir.Join("client.torrent"),
                        "--http-port", "0", "--no-seed", "--ready-file", dir.Join("ready")},
                       dir);
  const auto ready = WaitForReadyFile(dir.Path() / "ready");
  ASSERT_EQ(ready.count("http_port"), 1u) << serve.Stderr();
  const int port = std::stoi(ready.at("http_port"));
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
  const ProcessUsage usage = ReadProcessUsage(serve.Pid());

  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(std::count(successes.begin(), successes.end(), 0), 0);
  ASSERT_TRUE(usage.valid);
  if (!kSanitized)
    EXPECT_LT(usage.peakRssBytes, kMemoryBound) << usage.peakRssBytes / 1048576 << " MiB";
  int total = 0;
  for (int count : successes) total += count;
  std::cout << "downloads: " << total
            << ", peak memory of the server: " << usage.peakRssBytes / 1048576 << " MiB, CPU "
            << usage.cpuSeconds << " s\n";
  serve.Signal(SIGTERM);
  EXPECT_EQ(serve.Wait(60s), 0) << serve.Stderr();
}

}  // namespace
}  // namespace mendwell::test
