// The metainfo download against servers that misbehave: a stalled body, a body cut
// short, an endless redirect loop, and bodies larger than any metainfo the engine loads.
// Every case ends in false, within its bounds, without a huge file left on the disk.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "config/DownloadTorrentFile.h"
#include "support/HttpTestServer.h"
#include "support/TempDir.h"

namespace mendwell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int64_t kCap = 1 << 20;

DownloadLimits SmallLimits() {
  DownloadLimits limits;
  limits.stallSeconds = 2;
  limits.maxRedirects = 5;
  limits.maxBodyBytes = kCap;
  return limits;
}

class BadServerTest : public ::testing::Test {
 protected:
  bool Download(const std::string& path) {
    return DownloadTorrentFile(server.Url(path), local, SmallLimits());
  }
  test::HttpTestServer server;
  test::TempDir dir;
  std::string local = dir.Join("client.torrent");
};

TEST_F(BadServerTest, StalledBodyFailsAfterTheStallBound) {
  // The server holds the connection for 20 s; the download gives up after 2 s without
  // a byte, long before the server would end the answer.
  server.Stall("/stall.torrent", 20s);
  server.Start();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Download("/stall.torrent"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
}

TEST_F(BadServerTest, BodyCutShortOfItsLengthFails) {
  server.Get("/cut.torrent", [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(1000, "application/x-bittorrent",
                             [](size_t, size_t, httplib::DataSink& sink) {
                               sink.write("d8:announce", 11);
                               return false;  // the connection closes after 11 of 1000 bytes
                             });
  });
  server.Start();
  EXPECT_FALSE(Download("/cut.torrent"));
}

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
  bool chunked;
  bool expected;
};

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
        auto sent = std::make_shared<int64_t>(0);
        res.set_chunked_content_provider(
            "application/x-bittorrent", [size, sent](size_t, httplib::DataSink& sink) {
              const std::string block(64 << 10, 'x');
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
