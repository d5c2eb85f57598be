/*
 * Runs an HTTP file server on a sample client folder and checks its answers to raw requests. The
 * fixture writes the folder, builds the metainfo from it, adds two files the metainfo does not
 * list, and starts the server last. The tests reach that server through its port and compare
 * bodies with the map of path to bytes that the sample writer returned. They cover ranges,
 * methods, slow or oversized request heads, refused paths, and starting and stopping. Each test
 * gets a fresh fixture, so one may change the folder or stop the server without affecting the
 * next.
 */
#include "publish/ByteRanges.h"
#include "publish/ClientFileServer.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <regex>

#include "publish/MetainfoBuilder.h"
#include "publish/PublishError.h"
#include "publish/PublishFixtures.h"
#include "support/Wait.h"

namespace mendwell::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using publish::ClientFileServer;
using publish::ClientFileServerOptions;

// A client folder, its metainfo and a server for both.
class ClientFileServerTest : public ::testing::Test {
 protected:
  // The order matters: the metainfo lists what the folder holds when Build runs, so
  // not-published.txt has to be written afterwards to be in the folder but not in the list. The
  // metainfo and secret.txt lie beside the client folder, not in it. The server starts once its
  // folder and metainfo are on disk.
  void SetUp() override {
    files = WriteSampleClient(dir.Path() / "client");
    publish::MetainfoOptions metainfo;
    metainfo.folder = dir.Path() / "client";
    const auto built = publish::MetainfoBuilder(metainfo).Build();
    infoHash = built.infoHashHex;
    publish::WriteFileAtomically(dir.Path() / "client.torrent", built.bytes);
    WriteFile(dir.Path() / "client/not-published.txt", "made after the metainfo");
    WriteFile(dir.Path() / "secret.txt", "outside the client folder");

    ClientFileServerOptions options;
    options.folder = dir.Path() / "client";
    options.metainfo = dir.Path() / "client.torrent";
    server = std::make_unique<ClientFileServer>(options);
    server->Start();
  }

  TempDir dir;
  // Relative path to content, which is the expected body for each sample file.
  std::map<std::string, std::string> files;
  std::string infoHash;
  // Declared last and so destroyed first, while the directory it serves from still exists.
  std::unique_ptr<ClientFileServer> server;
};

TEST_F(ClientFileServerTest, ServesTheMetainfoAtItsPath) {
  const auto response = RawGet(server->Port(), "/stand_zq5.torrent");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, ReadFile(dir.Path() / "client.torrent"));
  EXPECT_NE(response.headers.find("application/x-bittorrent"), std::string::npos);
  EXPECT_EQ(server->MetainfoUrl(),
            "http://127.0.0.1:" + std::to_string(server->Port()) + "/stand_zq5.torrent");
  // The fixture sets no web seed path, so /files/ is the default, and the other tests build their
  // targets on it.
  EXPECT_EQ(server->WebSeedUrl(), "http://127.0.0.1:" + std::to_string(server->Port()) + "/files/");
}

TEST_F(ClientFileServerTest, AnswersRangeRequestsWithTheRightBytes) {
  const std::string& big = files.at("data/big.pak");
  struct Case {
    std::string range;
    std::size_t offset;
    std::size_t length;
  };
  // Both ends of a range are inclusive, so 0-9 is ten bytes and 5-5 is one. An open end runs to
  // the last byte, and a range with no start, such as -100, counts back from the end, so its
  // offset is the size minus 100.
  const std::vector<Case> cases = {
      {"bytes=0-9", 0, 10},
      {"bytes=262000-262999", 262000, 1000},  // across the server's read chunks
      {"bytes=1000000-", 1000000, big.size() - 1000000},
      {"bytes=-100", big.size() - 100, 100},
      {"bytes=5-5", 5, 1},
  };
  // Both the plain path and the one web seed clients ask for (<torrent name>/<path>; the library
  // shows a "." name as the info-hash).
  for (const std::string& target :
       std::vector<std::string>{"/files/data/big.pak", "/files/" + infoHash + "/data/big.pak"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(target + " " + c.range);
      const auto response = RawGet(server->Port(), target, "Range: " + c.range + "\r\n");
      EXPECT_EQ(response.status, 206);
      EXPECT_EQ(response.body, big.substr(c.offset, c.length));
      // The header gives the last byte, not the length: for offset 262000 and length 1000 it must
      // read 262000-262999, then a slash and the size of the whole file.
      EXPECT_NE(response.headers.find("Content-Range: bytes " + std::to_string(c.offset) + "-" +
                                      std::to_string(c.offset + c.length - 1) + "/" +
                                      std::to_string(big.size())),
                std::string::npos)
          << response.headers;
    }
  }
}

TEST_F(ClientFileServerTest, UnsatisfiableRangesGet416WithTheSize) {
  const std::string big = std::to_string(files.at("data/big.pak").size());
  const std::string metainfo = std::to_string(ReadFile(dir.Path() / "client.torrent").size());
  struct Case {
    std::string target;
    std::string range;
    std::string size;
  };
  // None of these ranges covers a byte. The last valid offset is size - 1, so a start equal to the
  // size is already past the end; -0 asks for the last zero bytes; and an empty file has no byte
  // at offset 0. The sizes are kept as text because they are searched for in the header.
  const std::vector<Case> cases = {
      {"/files/data/big.pak", "bytes=999999999-", big},
      {"/files/data/big.pak", "bytes=" + big + "-", big},
      {"/files/data/big.pak", "bytes=-0", big},
      {"/files/data/empty.cfg", "bytes=0-", "0"},
      {"/files/readme.txt", "bytes=100000-", std::to_string(files.at("readme.txt").size())},
      {"/stand_zq5.torrent", "bytes=999999999-", metainfo},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target + " " + c.range);
    const auto response = RawGet(server->Port(), c.target, "Range: " + c.range + "\r\n");
    EXPECT_EQ(response.status, 416);
    EXPECT_EQ(response.body, "");
    EXPECT_NE(response.headers.find("Content-Range: bytes */" + c.size), std::string::npos)
        << response.headers;
  }
}

TEST_F(ClientFileServerTest, OverlappingRangesAreMergedAndTooManyPartsGetTheWholeFile) {
  const std::string& big = files.at("data/big.pak");
  const std::string all = "0-" + std::to_string(big.size() - 1);
  // The loop adds 799 copies to the first, so the header asks for the whole file 800 times.
  // Merged, they are one range, which is answered as a plain 206 with the file once.
  std::string overlapping = "bytes=" + all;
  for (int i = 1; i < 800; ++i) overlapping += "," + all;
  const auto merged =
      RawGet(server->Port(), "/files/data/big.pak", "Range: " + overlapping + "\r\n");
  EXPECT_EQ(merged.status, 206);
  // Compared inside EXPECT_TRUE so that a failure prints the body's size and not two whole files.
  EXPECT_TRUE(merged.body == big) << merged.body.size() << " bytes";

  // Three disjoint parts, one of them given twice and out of order: a multipart answer with each
  // part once, in order.
  const auto parts = RawGet(server->Port(), "/files/data/big.pak",
                            "Range: bytes=500000-500009,0-9,1000000-1000009,0-9\r\n");
  EXPECT_EQ(parts.status, 206);
  EXPECT_NE(parts.headers.find("multipart/byteranges"), std::string::npos) << parts.headers;
  // The groups hold the first and last offset of a part; the first offsets, gathered in the order
  // they appear, show both the order and that 0-9 came only once.
  const std::regex partHeader("Content-Range: bytes ([0-9]+)-([0-9]+)/");
  std::vector<std::string> starts;
  for (std::sregex_iterator it(parts.body.begin(), parts.body.end(), partHeader), end; it != end;
       ++it) {
    starts.push_back((*it)[1]);
    const auto first = std::stoul((*it)[1]);
    // Each requested part is ten bytes long, so the ten bytes of the file from its start must
    // appear in the body.
    EXPECT_NE(parts.body.find(big.substr(first, 10)), std::string::npos) << first;
  }
  EXPECT_EQ(starts, (std::vector<std::string>{"0", "500000", "1000000"}));

  // More disjoint parts than allowed: the whole file, once.
  std::string many = "bytes=0-0";
  // With 0-0 this makes kMaxRangeParts + 1 parts, one over the limit. They are single bytes 1000
  // apart, so merging cannot bring the number down.
  for (std::size_t i = 1; i <= publish::kMaxRangeParts; ++i)
    many += "," + std::to_string(i * 1000) + "-" + std::to_string(i * 1000);
  const auto whole = RawGet(server->Port(), "/files/data/big.pak", "Range: " + many + "\r\n");
  EXPECT_EQ(whole.status, 200);
  EXPECT_TRUE(whole.body == big) << whole.body.size() << " bytes";
}

TEST_F(ClientFileServerTest, OnlyGetAndHeadAreServedAndNoBodyIsRead) {
  // The library would read the body of any POST or PUT into memory, whatever its size; these
  // bodies never come, so a server that waited for them would answer late or not at all.
  struct Case {
    std::string method;
    std::string headers;
    int status;
  };
  // The first two announce a body, by length or by chunks, and the third announces none; the
  // answer is 405 either way. HEAD is allowed, and its answer has headers but no body, so the
  // empty body check holds for each row.
  const std::vector<Case> cases = {
      {"POST", "Content-Length: 1000000000\r\n", 405},
      {"PUT", "Transfer-Encoding: chunked\r\n", 405},
      {"POST", "", 405},
      {"DELETE", "", 405},
      {"HEAD", "", 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.headers);
    const auto response = RawRequest(server->Port(), c.method, "/stand_zq5.torrent", c.headers);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.body, "");
  }
}

TEST_F(ClientFileServerTest, IdleAndHalfSentConnectionsDoNotHoldUpARealRequest) {
  // Held here so that the connections stay open on this side until the test ends; a close seen
  // below then comes from the server.
  std::vector<std::unique_ptr<StalledConnection>> stalled;
  for (int i = 0; i < 200; ++i) {
    // Half of them connect and send nothing, half send part of a request's header.
    const std::string sent = i % 2 ? "GET /files/readme.txt HTTP/1.1\r\nHost: 127." : "";
    stalled.push_back(std::make_unique<StalledConnection>(server->Port(), sent));
    ASSERT_TRUE(stalled.back()->Connected()) << i;
  }
  const auto response = RawGet(server->Port(), "/stand_zq5.torrent");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, ReadFile(dir.Path() / "client.torrent"));
  // It was answered while the stalled connections were still held open by the server (a
  // server that waits for them to time out first has dropped nearly all of them by then)...
  int open = 0;
  for (const auto& connection : stalled) open += connection->ClosedByServer() ? 0 : 1;
  // There are 100 silent and 100 half-sent connections, so more than 100 still open means that
  // some of both kinds are.
  EXPECT_GT(open, 100);
  // ...and the server drops each of them after a bounded time.
  EXPECT_TRUE(WaitUntil(
      [&] {
        // One connection that is still open is enough to make the condition false.
        for (const auto& connection : stalled)
          if (!connection->ClosedByServer()) return false;
        return true;
      },
      60s, 100ms));
}

TEST_F(ClientFileServerTest, AHeadIsServedHoweverItArrivesAndAnOversizedOneIsRefused) {
  const std::string head =
      "GET /files/readme.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  std::vector<std::string> bytes;
  // Makes a one-character string of each byte, so the line ends and the final blank line are split
  // as well.
  for (const char c : head) bytes.emplace_back(1, c);
  // The last piece is the blank line that ends the head, so the request is complete only after
  // four pauses, about 1.2 seconds in the 300 ms case.
  const std::vector<std::string> lines = {"GET /files/readme.txt HTTP/1.1\r\n",
                                          "Host: 127.0.0.1\r\n", "X-One: 1\r\n", "X-Two: 2\r\n",
                                          "\r\n"};
  struct Case {
    std::string label;
    std::vector<std::string> pieces;
    std::chrono::milliseconds pause;
    int status;
  };
  // The 64 KiB head has no line end after X-Big and no closing blank line, so the server has to
  // answer 431 on size alone, without waiting for the head to end.
  const std::vector<Case> cases = {
      {"at once", {head}, 0ms, 200},
      {"a byte at a time", bytes, 1ms, 200},
      {"a line every 300 ms", lines, 300ms, 200},
      {"a head of 64 KiB",
       {"GET /files/readme.txt HTTP/1.1\r\nX-Big: " + std::string(65536, 'x')},
       0ms,
       431},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto response = RawExchange(server->Port(), c.pieces, c.pause);
    EXPECT_EQ(response.status, c.status);
    if (c.status == 200) {
      EXPECT_EQ(response.body, files.at("readme.txt"));
    }
  }
}

TEST_F(ClientFileServerTest, ServesWholeFilesOneRequestPerConnection) {
  // The sample includes an empty file, which must give 200 with an empty body, not an error.
  for (const auto& [path, bytes] : files) {
    SCOPED_TRACE(path);
    const auto response = RawGet(server->Port(), "/files/" + path);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, bytes);
    EXPECT_NE(response.headers.find("Connection: close"), std::string::npos);
  }
}

TEST_F(ClientFileServerTest, RefusesPathsThatLeaveTheFolderOrAreNotPublished) {
  // A published file replaced by a link to a file outside the folder.
  fs::remove(dir.Path() / "client/readme.txt");
  // The old file is removed first because create_symlink fails on a path that exists. The path is
  // still listed in the metainfo, so only a check of where the link leads can refuse it.
  fs::create_symlink(dir.Path() / "secret.txt", dir.Path() / "client/readme.txt");
  struct Case {
    std::string target;
    int status;
  };
  // Targets that climb with "..", name an absolute path or name no file get 403, also when the
  // dots, slashes (%2f) or backslashes (%5c) are percent-encoded. Well-formed paths that are not
  // served get 404. "/files/data/.." is refused although it climbs no higher than the client
  // folder itself.
  const std::vector<Case> cases = {
      {"/files/../secret.txt", 403},
      {"/files/%2e%2e/secret.txt", 403},
      {"/files/..%2fsecret.txt", 403},
      {"/files/data/../../secret.txt", 403},
      {"/files/data/..", 403},
      {"/files//etc/passwd", 403},
      {"/files/%2fetc/passwd", 403},
      {"/files/data%5c..%5c..%5csecret.txt", 403},
      {"/files/", 403},
      {"/files/readme.txt", 404},         // a link out of the folder
      {"/files/not-published.txt", 404},  // in the folder, not in the metainfo
      {"/files/" + infoHash + "/not-published.txt", 404},
      {"/secret.txt", 404},
      {"/client.torrent", 404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const auto response = RawGet(server->Port(), c.target);
    EXPECT_EQ(response.status, c.status);
    // Looks for the text of the two unlisted files, so a leak shows even when the status is right.
    EXPECT_EQ(response.body.find("outside the client folder"), std::string::npos);
    EXPECT_EQ(response.body.find("made after the metainfo"), std::string::npos);
  }
}

TEST_F(ClientFileServerTest, APortInUseIsANetworkError) {
  ClientFileServerOptions options;
  options.folder = dir.Path() / "client";
  options.metainfo = dir.Path() / "client.torrent";
  options.port = server->Port();
  // Differs from the fixture's server only in asking for the port that one holds, so nothing but
  // the port can make it fail.
  ClientFileServer second(options);
  try {
    second.Start();
    // Reached only if Start returns; without it a successful start would pass unnoticed.
    ADD_FAILURE() << "started on a taken port";
  } catch (const publish::PublishError& e) {
    EXPECT_EQ(e.Kind(), publish::ErrorKind::kNetwork);
  }
}

TEST_F(ClientFileServerTest, StopsAndFreesItsPort) {
  const int port = server->Port();
  // The second call checks that stopping a stopped server does no harm. The port was read
  // beforehand, and status 0 below means that no HTTP answer came.
  server->Stop();
  server->Stop();
  EXPECT_EQ(RawGet(port, "/stand_zq5.torrent").status, 0);
}

}  // namespace
}  // namespace mendwell::test
