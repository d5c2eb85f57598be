#include "publish/ClientFileServer.h"

#include <gtest/gtest.h>

#include "publish/MetainfoBuilder.h"
#include "publish/PublishError.h"
#include "publish/PublishFixtures.h"

namespace mendwell::test {
namespace {

namespace fs = std::filesystem;
using publish::ClientFileServer;
using publish::ClientFileServerOptions;

// A client folder, its metainfo and a server for both.
class ClientFileServerTest : public ::testing::Test {
 protected:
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
  std::map<std::string, std::string> files;
  std::string infoHash;
  std::unique_ptr<ClientFileServer> server;
};

TEST_F(ClientFileServerTest, ServesTheMetainfoAtItsPath) {
  const auto response = RawGet(server->Port(), "/stand_zq5.torrent");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, ReadFile(dir.Path() / "client.torrent"));
  EXPECT_NE(response.headers.find("application/x-bittorrent"), std::string::npos);
  EXPECT_EQ(server->MetainfoUrl(),
            "http://127.0.0.1:" + std::to_string(server->Port()) + "/stand_zq5.torrent");
  EXPECT_EQ(server->WebSeedUrl(), "http://127.0.0.1:" + std::to_string(server->Port()) + "/files/");
}

TEST_F(ClientFileServerTest, AnswersRangeRequestsWithTheRightBytes) {
  const std::string& big = files.at("data/big.pak");
  struct Case {
    std::string range;
    std::size_t offset;
    std::size_t length;
  };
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
      EXPECT_NE(response.headers.find("Content-Range: bytes " + std::to_string(c.offset) + "-" +
                                      std::to_string(c.offset + c.length - 1) + "/" +
                                      std::to_string(big.size())),
                std::string::npos)
          << response.headers;
    }
  }
}

TEST_F(ClientFileServerTest, ServesWholeFilesOneRequestPerConnection) {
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
  fs::create_symlink(dir.Path() / "secret.txt", dir.Path() / "client/readme.txt");
  struct Case {
    std::string target;
    int status;
  };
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
    EXPECT_EQ(response.body.find("outside the client folder"), std::string::npos);
    EXPECT_EQ(response.body.find("made after the metainfo"), std::string::npos);
  }
}

TEST_F(ClientFileServerTest, APortInUseIsANetworkError) {
  ClientFileServerOptions options;
  options.folder = dir.Path() / "client";
  options.metainfo = dir.Path() / "client.torrent";
  options.port = server->Port();
  ClientFileServer second(options);
  try {
    second.Start();
    ADD_FAILURE() << "started on a taken port";
  } catch (const publish::PublishError& e) {
    EXPECT_EQ(e.Kind(), publish::ErrorKind::kNetwork);
  }
}

TEST_F(ClientFileServerTest, StopsAndFreesItsPort) {
  const int port = server->Port();
  server->Stop();
  server->Stop();
  EXPECT_EQ(RawGet(port, "/stand_zq5.torrent").status, 0);
}

}  // namespace
}  // namespace mendwell::test
