// DownloadTorrentFile against real HTTP servers on loopback.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>

#include "config/DownloadTorrentFile.h"
#include "config/RepairConfig.h"
#include "support/FreePort.h"
#include "support/HttpTestServer.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"
#include "support/Wait.h"

namespace mendwell::test {
namespace {

using namespace std::chrono_literals;

// SetUp registers the paths and starts the server, so a test only picks a URL and a target. Unless
// a test passes its own limits, the defaults of DownloadTorrentFile hold.
class Download : public ::testing::Test {
 protected:
  void SetUp() override {
    body = std::string(100000, '\0');
    // Holds zero and high bytes, so handling the body as text would show. i * 7 alone repeats
    // every 256 bytes; i / 251 breaks that, giving 0 at i = 0 but 1793, cut to 1, at i = 256, so a
    // lost block of that size shows too.
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 + i / 251);
    server.ServeText("/client.torrent", 200, body);
    server.ServeText("/empty.torrent", 200, "");
    server.ServeText("/missing.torrent", 404, "not here");
    server.ServeText("/broken.torrent", 500, "oops");
    server.Redirect("/moved.torrent", "/client.torrent");
    server.Redirect("/loop", "/loop");
    server.Stall("/stall.torrent", 20s);
    server.Start();
  }
  std::string Target(const std::string& name = "client.torrent") const { return temp.Join(name); }

  TempDir temp;
  HttpTestServer server;
  std::string body;
};

TEST_F(Download, Status200WritesTheWholeBody) {
  EXPECT_TRUE(DownloadTorrentFile(server.Url("/client.torrent"), Target()));
  EXPECT_EQ(ReadFile(Target()), body);
  // The server records a request once its answer is out.
  ASSERT_TRUE(WaitUntil([&] { return !server.Requests().empty(); }, 10s));
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].userAgent, ExecutableName());
}

TEST_F(Download, ExistingFileIsReplaced) {
  // Three times the size of the new body: overwriting without truncating would leave a tail of
  // 200000 old bytes.
  WriteFile(Target(), std::string(300000, 'o'));
  EXPECT_TRUE(DownloadTorrentFile(server.Url("/client.torrent"), Target()));
  EXPECT_EQ(ReadFile(Target()), body);
}

TEST_F(Download, EmptyBodyGivesAnEmptyFile) {
  // No body bytes arrive here, so creating the file cannot depend on a first piece of data.
  EXPECT_TRUE(DownloadTorrentFile(server.Url("/empty.torrent"), Target()));
  EXPECT_TRUE(std::filesystem::exists(Target()));
  EXPECT_EQ(std::filesystem::file_size(Target()), 0u);
}

TEST_F(Download, OtherStatusLeavesTheLocalFileAlone) {
  // A 404, a 500, a path with no route and an endless redirect. Each runs against an absent and an
  // existing target, so the target must not be created or emptied before the answer is known to be
  // good.
  for (const char* path : {"/missing.torrent", "/broken.torrent", "/nothing-here", "/loop"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(DownloadTorrentFile(server.Url(path), Target("absent.torrent")));
    EXPECT_FALSE(std::filesystem::exists(Target("absent.torrent")));
    WriteFile(Target("old.torrent"), "old content");
    EXPECT_FALSE(DownloadTorrentFile(server.Url(path), Target("old.torrent")));
    EXPECT_EQ(ReadFile(Target("old.torrent")), "old content");
  }
}

TEST_F(Download, RedirectIsFollowed) {
  EXPECT_TRUE(DownloadTorrentFile(server.Url("/moved.torrent"), Target()));
  EXPECT_EQ(ReadFile(Target()), body);
}

TEST_F(Download, ExplicitPortIsUsed) {
  // The URL names the server's port; the same path on another port is refused.
  const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/client.torrent";
  EXPECT_TRUE(DownloadTorrentFile(url, Target()));
  // Expected to have no listener, so connecting there is refused.
  const int closed = FreePort();
  EXPECT_FALSE(DownloadTorrentFile("http://127.0.0.1:" + std::to_string(closed) + "/client.torrent",
                                   Target("other.torrent")));
  EXPECT_FALSE(std::filesystem::exists(Target("other.torrent")));
}

TEST_F(Download, UnwritableTargetIsAFailure) {
  EXPECT_FALSE(
      DownloadTorrentFile(server.Url("/client.torrent"), temp.Join("no/such/folder/x.torrent")));
  // A folder under the target's own name, which cannot be opened for writing as a file.
  std::filesystem::create_directories(temp.Path() / "folder.torrent");
  EXPECT_FALSE(DownloadTorrentFile(server.Url("/client.torrent"), temp.Join("folder.torrent")));
}

TEST_F(Download, ReadOnlyTargetIsAFailure) {
#ifdef _WIN32
  GTEST_SKIP() << test::kNoOtherUser;
#endif
  // Permission bits only hold for a user other than root.
  chmod(temp.Str().c_str(), 0777);
  WriteFile(Target("ro.torrent"), "kept");
  chmod(Target("ro.torrent").c_str(), 0444);
  const std::string url = server.Url("/client.torrent");
  const std::string target = Target("ro.torrent");
  EXPECT_TRUE(RunsAsUnprivileged([&] { return !DownloadTorrentFile(url, target); }));
  EXPECT_EQ(ReadFile(target), "kept");
}

TEST_F(Download, UnreachableServerIsAFailure) {
  // Two closed ports, over IPv4 and IPv6, then a text that is no URL and an ftp scheme, which have
  // to fail as well.
  const std::string urls[] = {
      "http://127.0.0.1:" + std::to_string(FreePort()) + "/x.torrent",
      "http://[::1]:" + std::to_string(FreePort()) + "/x.torrent",
      "not a url",
      "ftp://127.0.0.1/x.torrent",
  };
  for (const auto& url : urls) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(DownloadTorrentFile(url, Target("x.torrent")));
    EXPECT_FALSE(std::filesystem::exists(Target("x.torrent")));
  }
}

TEST_F(Download, StalledServerEndsInFailure) {
  // The server sends a few bytes and then nothing for 20 s; the stall bound ends
  // the transfer well before that.
  DownloadLimits limits;
  limits.stallSeconds = 2;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(DownloadTorrentFile(server.Url("/stall.torrent"), Target("stall.torrent"), limits));
  // Above the 2 s bound and below the 20 s stall, so the client's own bound has to end the
  // transfer for this to pass.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
}

TEST_F(Download, HttpsWithoutATrustedCertificateIsRefused) {
  // A plain-HTTP server behind an https:// URL: the TLS handshake fails, and
  // nothing is sent in clear instead.
  const std::string url = "https://127.0.0.1:" + std::to_string(server.Port()) + "/client.torrent";
  EXPECT_FALSE(DownloadTorrentFile(url, Target("tls.torrent")));
  EXPECT_FALSE(std::filesystem::exists(Target("tls.torrent")));
}

// The body kept in memory: the same answers, and nothing on disk.
TEST_F(Download, IntoMemoryKeepsOnlyAWholeBodyOf200) {
  struct Case {
    std::string path;
    bool ok;
    std::string expected;
  };
  const Case cases[] = {{"/client.torrent", true, body}, {"/moved.torrent", true, body},
                        {"/empty.torrent", true, ""},    {"/missing.torrent", false, ""},
                        {"/broken.torrent", false, ""},  {"/loop", false, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Old text that a success has to replace rather than append to, and that a failure has to
    // clear.
    std::string held = "left from before";
    const DownloadResult result = FetchTorrentBytes(server.Url(c.path), held, DownloadLimits{});
    EXPECT_EQ(result.ok, c.ok) << result.reason;
    EXPECT_EQ(held, c.expected);
  }
  DownloadLimits small;
  // A hundredth of the 100000-byte body, so the cap refuses a body that is otherwise good, and no
  // part of it may stay in held.
  small.maxBodyBytes = 1000;
  std::string held;
  const DownloadResult tooLarge = FetchTorrentBytes(server.Url("/client.torrent"), held, small);
  EXPECT_FALSE(tooLarge.ok);
  EXPECT_EQ(held, "");
  // Nothing else in this test writes to temp, so a file here could only come from the fetches.
  EXPECT_TRUE(std::filesystem::is_empty(temp.Path()));
}

}  // namespace
}  // namespace mendwell::test
