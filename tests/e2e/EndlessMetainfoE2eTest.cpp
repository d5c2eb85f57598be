// A metainfo server that never ends its answer (or sends far more than any metainfo): the
// repair and --check-only stop at the limit, say so and end with 255, and their memory stays
// within the limit and a little more, whatever arrives.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "config/DownloadTorrentFile.h"
#include "support/CliProcess.h"
#include "support/ClientFolder.h"
#include "support/HttpTestServer.h"
#include "support/InstallSnapshot.h"
#include "support/Sanitized.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace mendwell::test {
namespace {

using namespace std::chrono_literals;

constexpr long kLeewayKiB = 16 << 10;  // beside the limit: the program, its libraries, buffers

TEST(EndlessMetainfoE2e, StopsAtTheLimitWithItsMemoryBoundedAndSaysWhy) {
  HttpTestServer server;
  server.Get("/endless.torrent", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/x-bittorrent",
                                     [](size_t, httplib::DataSink& sink) {
                                       static const std::string block(64 << 10, 'd');
                                       return sink.write(block.data(), block.size());
                                     });
  });
  server.Start();
  TempDir dir;
  const fs::path install = dir.Path() / "install";
  WriteFile(install / "game.exe", "the installed client");
  WriteRepairConfig(install, server.Url("/endless.torrent"));
  const auto before = Snapshot(install);

  const std::vector<std::string> repair = {"--install-dir", install.string()};
  std::vector<std::string> check = repair;
  check.push_back("--check-only");
  for (const auto& args : {repair, check}) {
    const std::string mode = args == repair ? "the repair" : "--check-only";
    SCOPED_TRACE(mode);
    const CliResult result = RunCli(args, LoopbackEngineEnv());
    ASSERT_TRUE(result.exited) << result.out << result.err;
    EXPECT_EQ(result.exitCode, 255) << result.out << result.err;
    EXPECT_NE(result.err.find("服务器返回的文件超过种子文件的大小上限（the answer is larger than "
                              "the limit of 128 MiB (134217728 bytes)"),
              std::string::npos)
        << result.err;
    // Nothing is left behind: no metainfo file, no backup folder.
    EXPECT_EQ(Snapshot(install), before);
    EXPECT_FALSE(fs::exists(install / "zq5backup"));
    if (kSanitized) continue;  // a sanitizer's allocator multiplies the memory
    EXPECT_LE(result.peakRssKiB, (kMaxMetainfoBytes >> 10) + kLeewayKiB)
        << "peak RSS " << result.peakRssKiB << " KiB";
    std::cout << mode << ": peak RSS " << result.peakRssKiB << " KiB" << std::endl;
  }
}

}  // namespace
}  // namespace mendwell::test
