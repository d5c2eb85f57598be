// mendwell-cli while it fetches the metainfo: Ctrl-C, SIGTERM and SIGHUP cancel a download
// that the server never answers or trickles, and a download that fails says why on
// standard error without --verbose.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "E2eClient.h"
#include "support/CliProcess.h"
#include "support/DialogState.h"
#include "support/FreePort.h"
#include "support/HttpTestServer.h"
#include "support/SilentServer.h"
#include "support/TempDir.h"
#include "support/Wait.h"

namespace fs = std::filesystem;

namespace mendwell::test {
namespace {

using namespace std::chrono_literals;

// Runs the command-line repair as a child process against local servers that stall, trickle or
// refuse the metainfo, and checks its exit code, its two output streams and what is left in the
// installation. The signal cases wait until the server has been asked before they signal, so that
// the signal meets a download under way; the failure cases let the download end by itself. Both
// kinds end with 255, so the texts on standard error have to tell a cancel from a failure.
constexpr const char* kDownloadFailed = "连接BT服务器下载.torrent文件失败！";
constexpr const char* kConfirmAnswered = "您确定退出修复吗？ -> Yes";

// A metainfo server that takes the request and then sends nothing, or 2 bytes a second.
class HangingServer {
 public:
  explicit HangingServer(bool trickle) {
    // The silent variant leaves http null; Url() and Asked() pick their server by whether silent
    // is set.
    if (!trickle) {
      silent = std::make_unique<SilentServer>();
      return;
    }
    http = std::make_unique<HttpTestServer>();
    http->Get("/client.torrent", [this](const httplib::Request&, httplib::Response& res) {
      requests.fetch_add(1);
      // The promised length cannot be reached within a test: at one byte every 500 ms, 100000
      // bytes would take 50000 seconds, almost 14 hours.
      res.set_content_provider(100000, "application/x-bittorrent",
                               [](size_t, size_t, httplib::DataSink& sink) {
                                 std::this_thread::sleep_for(500ms);
                                 // Passing on the result of write lets the library end the
                                 // transfer once a write fails.
                                 return sink.write("d", 1);
                               });
    });
    http->Start();
  }
  std::string Url() const {
    return silent ? silent->Url("/client.torrent") : http->Url("/client.torrent");
  }
  // For the silent server a connection is enough, while the trickling one counts requests that
  // reached its handler.
  bool Asked() const { return silent ? silent->Connections() > 0 : requests.load() > 0; }

 private:
  std::unique_ptr<SilentServer> silent;
  std::unique_ptr<HttpTestServer> http;
  // Raised on a thread of the HTTP server and read by the test's thread, hence atomic.
  std::atomic<int> requests{0};
};

struct SignalCase {
  const char* title;
  bool trickle;
  int signal;
};

// GoogleTest finds this by argument-dependent lookup and prints the title instead of the struct's
// raw bytes.
void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.title; }

class StartUpSignalTest : public testing::TestWithParam<SignalCase> {};

TEST_P(StartUpSignalTest, CancelsTheDownloadAndEndsWith255) {
  const SignalCase& c = GetParam();
  HangingServer server(c.trickle);
  TempDir dir;
  const fs::path install = dir.Path() / "install";
  fs::create_directories(install);
  WriteRepairConfig(install, server.Url());

  CliProcess cli({"--install-dir", install.string()}, LoopbackEngineEnv());
  ASSERT_TRUE(WaitUntil([&] { return server.Asked(); }, 60s, 20ms)) << cli.Stderr();
  cli.Signal(c.signal);
  const CliResult result = cli.Wait(120s);

  // A process killed by a signal has no exit code of its own, so this must hold before 255 means
  // anything.
  ASSERT_TRUE(result.exited) << "ended by the signal itself\n" << result.out << result.err;
  EXPECT_EQ(result.exitCode, 255) << result.out << result.err;
  // The cancel command ended it, not the download's own failure.
  EXPECT_NE(result.out.find("Interrupted: cancelling the repair"), std::string::npos) << result.out;
  EXPECT_NE(result.err.find(kConfirmAnswered), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find(kDownloadFailed), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(install / "tmpTorrent.torrent"));
  EXPECT_FALSE(fs::exists(install / "zq5backup"));
}

INSTANTIATE_TEST_SUITE_P(Signals, StartUpSignalTest,
                         testing::Values(SignalCase{"SilentCtrlC", false, SIGINT},
                                         SignalCase{"SilentSigterm", false, SIGTERM},
                                         SignalCase{"SilentSighup", false, SIGHUP},
                                         SignalCase{"TrickleCtrlC", true, SIGINT}),
                         [](const testing::TestParamInfo<SignalCase>& info) {
                           // The title becomes part of the test's name, so it must be unique and
                           // hold only letters, digits and underscores.
                           return std::string(info.param.title);
                         });

// A download that fails: the box's text, then why, on standard error without --verbose.
TEST(StartUpFailureTest, FailedDownloadsSayWhyOnStandardError) {
  HttpTestServer notFound;
  notFound.ServeText("/client.torrent", 404, "not here");
  notFound.Start();
  HangingServer trickle(true);
  struct Case {
    const char* title;
    std::string url;
    std::string reasonPart;
  };
  const Case cases[] = {
      {"not found", notFound.Url("/client.torrent"), "服务器上没有这个文件（HTTP 404）"},
      // Nothing listens: the player's reason in Chinese, libcurl's words and code after it.
      {"refused", "http://127.0.0.1:" + std::to_string(FreePort()) + "/client.torrent",
       "无法连接服务器（Failed to connect to 127.0.0.1 port "},
      // 2 bytes a second is far below the speed floor: it fails like a stall.
      {"trickle", trickle.Url(), "下载速度太慢，服务器几乎没有发送数据（"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TempDir dir;
    const fs::path install = dir.Path() / "install";
    fs::create_directories(install);
    WriteRepairConfig(install, c.url);
    const CliResult result = RunCli({"--install-dir", install.string()}, LoopbackEngineEnv(), 180s);
    ASSERT_TRUE(result.exited) << result.out << result.err;
    EXPECT_EQ(result.exitCode, 255) << result.out << result.err;
    EXPECT_NE(result.err.find(kDownloadFailed), std::string::npos) << result.err;
    const std::string why = "mendwell-cli: 从" + c.url + "下载.torrent文件失败：";
    const size_t at = result.err.find(why);
    ASSERT_NE(at, std::string::npos) << result.err;
    const std::string line = result.err.substr(at, result.err.find('\n', at) - at);
    EXPECT_NE(line.find(c.reasonPart), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace mendwell::test
