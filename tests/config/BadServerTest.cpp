// The metainfo download against servers that misbehave: a stalled body, a trickle, a
// silent server, a body cut short, an endless redirect loop, and bodies larger than any
// metainfo the engine loads. Every case ends in false, within its bounds, without a
// huge file left on the disk, and says why.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "config/DownloadTorrentFile.h"
#include "support/HttpTestServer.h"
#include "support/SilentServer.h"
#include "support/TempDir.h"
#include "support/Wait.h"

namespace mendwell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// 1 MiB, or 1048576 bytes. As a 64-bit value it also carries the largest size case, kCap * 64 =
// 67108864.
constexpr int64_t kCap = 1 << 20;

DownloadLimits SmallLimits() {
  DownloadLimits limits;
  limits.stallSeconds = 2;
  limits.maxRedirects = 5;
  limits.maxBodyBytes = kCap;
  return limits;
}

// Google Test builds a new fixture for each test, so server paths and the target file do not carry
// over. Tests that use the server register its paths before they call Start().
class BadServerTest : public ::testing::Test {
 protected:
  bool Download(const std::string& path) {
    return DownloadTorrentFile(server.Url(path), local, SmallLimits());
  }
  test::HttpTestServer server;
  test::TempDir dir;
  // Built from dir, so it has to stay declared after it: members are initialised in the order of
  // their declaration.
  std::string local = dir.Join("client.torrent");
};

TEST_F(BadServerTest, StalledBodyFailsAfterTheStallBound) {
  // The server holds the connection for 20 s; the download gives up after 2 s without
  // a byte, long before the server would end the answer.
  server.Stall("/stall.torrent", 20s);
  server.Start();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Download("/stall.torrent"));
  // 15 s lies between the 2 s bound and the 20 s hold, so passing shows that the client gave up by
  // itself, with slack for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
}

TEST_F(BadServerTest, TrickleFailsLikeAStall) {
  // 2 bytes a second of a whole answer: complete after 60 s, far below the speed floor.
  server.Trickle("/trickle.torrent", std::string(120, 'd'), 500ms);
  server.Start();
  const DownloadResult result =
      FetchTorrentFile(server.Url("/trickle.torrent"), local, SmallLimits());
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.cancelled);
  EXPECT_EQ(result.curlCode, 28);  // CURLE_OPERATION_TIMEDOUT: too slow
  EXPECT_NE(result.reason.find("(libcurl error 28)"), std::string::npos) << result.reason;
}

// The main thread blocks inside the fetch while stopper waits for the connection and then raises
// the flag that the fetch reads through its last argument.
TEST_F(BadServerTest, StopRequestEndsADownloadTheServerNeverAnswers) {
  test::SilentServer silent;
  std::atomic<bool> stop{false};
  std::thread stopper([&] {
    // Once the request is on its way, the caller asks to stop.
    test::WaitUntil([&] { return silent.Connections() > 0; }, 60s);
    // Set even when the wait runs out, as the fetch would otherwise run on towards its 600 s stall
    // bound.
    stop.store(true);
  });
  DownloadLimits limits = SmallLimits();
  limits.stallSeconds = 600;  // only the stop request can end it
  const DownloadResult result =
      FetchTorrentFile(silent.Url("/client.torrent"), local, limits, [&] { return stop.load(); });
  // A std::thread still joinable at its destruction ends the process, so the join comes before
  // silent and stop go away.
  stopper.join();
  EXPECT_GT(silent.Connections(), 0);
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.cancelled);
  EXPECT_EQ(result.reason, "cancelled");
  EXPECT_FALSE(fs::exists(local));
}

TEST_F(BadServerTest, EveryFailureSaysWhy) {
  server.ServeText("/missing.torrent", 404, "not here");
  server.ServeText("/client.torrent", 200, "d4:infod4:name1:xee");
  server.Redirect("/a.torrent", "/a.torrent");
  server.Start();
  const std::string http = server.Url("");
  const std::string https = "https://127.0.0.1:" + std::to_string(server.Port());
  struct Case {
    const char* title;
    std::string url;
    std::string target;
    // 0 when no HTTP answer arrived; otherwise the last status seen, such as 302 for the loop.
    long httpStatus;
    // 0 when the transfer itself went through and the status alone makes it a failure, as with
    // 404.
    int curlCode;
    std::string reasonPart;
  };
  // Nothing creates this folder, so opening the target fails. By then the answer has begun, which
  // is why that case expects status 200 together with libcurl's write error 23.
  const std::string noFolder = dir.Join("no such folder/client.torrent");
  const Case cases[] = {
      {"not found", http + "/missing.torrent", local, 404, 0,
       "the server answered HTTP status 404"},
      {"refused", "http://127.0.0.1:9/client.torrent", local, 0, 7, "(libcurl error 7)"},
      {"TLS to a plain server", https + "/client.torrent", local, 0, 35, "(libcurl error 35)"},
      {"redirect loop", http + "/a.torrent", local, 302, 47, "(libcurl error 47)"},
      {"local folder missing", http + "/client.torrent", noFolder, 200, 23,
       "cannot create " + noFolder + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const DownloadResult result = FetchTorrentFile(c.url, c.target, SmallLimits());
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.httpStatus, c.httpStatus);
    EXPECT_EQ(result.curlCode, c.curlCode);
    EXPECT_NE(result.reason.find(c.reasonPart), std::string::npos) << result.reason;
  }
  // The same URL that failed with the missing folder now succeeds, so that failure came from the
  // target alone.
  const DownloadResult fine = FetchTorrentFile(http + "/client.torrent", local, SmallLimits());
  EXPECT_TRUE(fine.ok);
  EXPECT_EQ(fine.reason, "");
}

TEST_F(BadServerTest, BodyCutShortOfItsLengthFails) {
  server.Get("/cut.torrent", [](const httplib::Request&, httplib::Response& res) {
    // Declares a length of 1000 while the provider sends 11 bytes, so the client can tell that the
    // body is incomplete although the status is 200.
    res.set_content_provider(1000, "application/x-bittorrent",
                             [](size_t, size_t, httplib::DataSink& sink) {
                               sink.write("d8:announce", 11);
                               return false;  // the connection closes after 11 of 1000 bytes
                             });
  });
  server.Start();
  EXPECT_FALSE(Download("/cut.torrent"));
}

// Two paths that point at each other: neither redirects to itself, so the limit of five redirects
// has to end the chain.
TEST_F(BadServerTest, RedirectLoopFails) {
  server.Redirect("/a.torrent", "/b.torrent");
  server.Redirect("/b.torrent", "/a.torrent");
  server.Start();
  EXPECT_FALSE(Download("/a.torrent"));
  EXPECT_FALSE(fs::exists(local));
}

// Bodies around the cap: declared by Content-Length, or streamed without a length.
struct SizeCase {
  const char* title;
  int64_t size;
  // True leaves out Content-Length, so the excess shows only while bytes are counted; false
  // announces the size before the body.
  bool chunked;
  bool expected;
};

// The first loop registers a path per case and the second downloads them, so both must number the
// cases in the same order.
TEST_F(BadServerTest, BodyLargerThanTheCapIsRefusedAndNotKept) {
  const SizeCase cases[] = {
      {"exactly the cap, with length", kCap, false, true},
      {"exactly the cap, chunked", kCap, true, true},
      {"one byte over, with length", kCap + 1, false, false},
      {"one byte over, chunked", kCap + 1, true, false},
      {"far over, with length", kCap * 64, false, false},
      {"far over, chunked", kCap * 64, true, false},
  };
  int index = 0;
  for (const SizeCase& c : cases) {
    const std::string path = "/body" + std::to_string(index++) + ".torrent";
    const int64_t size = c.size;
    if (c.chunked) {
      server.Get(path, [size](const httplib::Request&, httplib::Response& res) {
        // The provider runs after this handler has returned and is called repeatedly, so the count
        // lives on the heap, one per request.
        auto sent = std::make_shared<int64_t>(0);
        res.set_chunked_content_provider(
            "application/x-bittorrent", [size, sent](size_t, httplib::DataSink& sink) {
              const std::string block(64 << 10, 'x');
              // For one byte over the cap, 1048577: sixteen blocks of 65536 bytes go out, then
              // left is 1 and a single byte follows, then left is 0 and done() ends the body.
              const int64_t left = size - *sent;
              if (left <= 0) {
                sink.done();
                return true;
              }
              const size_t n = static_cast<size_t>(std::min<int64_t>(left, block.size()));
              *sent += static_cast<int64_t>(n);
              return sink.write(block.data(), n);
            });
      });
    } else {
      server.Get(path, [size](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(static_cast<size_t>(size), "application/x-bittorrent",
                                 [](size_t, size_t length, httplib::DataSink& sink) {
                                   const std::string block(64 << 10, 'x');
                                   return sink.write(block.data(), std::min(length, block.size()));
                                 });
      });
    }
  }
  server.Start();
  index = 0;
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.title);
    // Removes the file a passing case left, so the checks below speak for this case; a missing
    // file is no error here.
    fs::remove(local);
    EXPECT_EQ(Download("/body" + std::to_string(index++) + ".torrent"), c.expected);
    if (c.expected) {
      ASSERT_TRUE(fs::exists(local));
      EXPECT_EQ(static_cast<int64_t>(fs::file_size(local)), c.size);
    } else {
      EXPECT_FALSE(fs::exists(local));
    }
  }
}

}  // namespace
}  // namespace mendwell
