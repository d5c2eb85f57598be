// mendwell-publish run as a child process: help, version, errors and their exit codes, and a
// scripted serve that stops cleanly on SIGTERM.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <thread>

#include "publish/MetainfoBuilder.h"
#include "publish/PublishFixtures.h"
#include "publish/TorrentFiles.h"
#include "support/FreePort.h"
#include "support/Opentracker.h"
#include "support/Wait.h"

namespace mendwell::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The tests judge the tool from outside, by exit code, output text and the files it leaves.
// RunPublish serves for runs that end by themselves, PublishProcess for a serve that stays up
// until a signal, and its ready file hands back the ports and URLs it took. A metainfo is made by
// create first and then given to serve, so the serve tests lean on create as well. These constants
// are the failure codes the tests tell apart, with 0 as success: a wrong option gives 2, while a
// well-formed command naming a missing folder gives 3.
constexpr int kUsage = 2, kBadInput = 3, kOutput = 4, kNetwork = 5, kMismatch = 6;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(PublishCliTest, EveryCommandHasHelpAndTheToolAVersion) {
  // Each case pairs the arguments with a word that their help text has to mention.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--help"}, "create"},
      {{"create", "--help"}, "--web-seed"},
      {{"create", "--help"}, "--hybrid"},
      {{"serve", "--help"}, "--ready-file"},
  };
  for (const auto& [args, mentioned] : cases) {
    SCOPED_TRACE(args.front() + " " + args.back());
    const auto result = RunPublish(args);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(Contains(result.out, mentioned)) << result.out;
    // The match includes the line break and the indent, so it pins the layout of this section, and
    // the subcommands' help must carry it as well as the tool's own.
    EXPECT_TRUE(Contains(result.out, "Exit status:\n  0  done")) << result.out;
    EXPECT_TRUE(Contains(result.out, "Files:\n  the metainfo")) << result.out;
  }
  const auto version = RunPublish({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  // Only the major version is held, so a new minor version passes without a change here.
  EXPECT_TRUE(Contains(version.out, "mendwell-publish 1.")) << version.out;
}

TEST(PublishCliTest, CreateWritesALoadableMetainfoAndShowsProgress) {
  TempDir dir;
  WriteSampleClient(dir.Path() / "client");
  const auto result =
      RunPublish({"create", dir.Join("client"), "-o", dir.Join("client/client.torrent"),
                  "--tracker", "http://127.0.0.1:6969/announce", "--web-seed",
                  "http://127.0.0.1:8080/files/", "--piece-size", "16384", "--comment", "c"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // Progress goes to stderr and the result to stdout, so the output can be piped without the
  // progress lines in it.
  EXPECT_TRUE(Contains(result.err, "hashing: ")) << result.err;
  EXPECT_TRUE(Contains(result.err, "(100%)")) << result.err;
  EXPECT_TRUE(Contains(result.out, "info-hash ")) << result.out;
  // Written into the client folder, yet not part of the client.
  const auto loaded = publish::LoadMetainfo(dir.Join("client/client.torrent"));
  EXPECT_EQ(loaded->num_files(), 5);
  EXPECT_EQ(loaded->piece_length(), 16384);
  EXPECT_EQ(loaded->web_seeds().at(0).url, "http://127.0.0.1:8080/files/");
}

TEST(PublishCliTest, CreateTakesSeveralWebSeedsInOrderAndMakesAHybridMetainfoOnRequest) {
  TempDir dir;
  WriteSampleClient(dir.Path() / "client");
  // Nothing in this test serves these addresses, so create has to record them without needing an
  // answer.
  const std::vector<std::string> mirrors = {
      "http://127.0.0.1:1/dead/", "http://127.0.0.2:8080/files/", "http://127.0.0.3:8080/more/"};
  struct Case {
    std::vector<std::string> extra;
    bool hybrid;
  };
  // The second case puts --hybrid between the web seeds: an option in the middle must neither
  // break the list nor change its order.
  const std::vector<Case> cases = {
      {{"--web-seed", mirrors[0], "--web-seed", mirrors[1], "--web-seed", mirrors[2]}, false},
      {{"--web-seed", mirrors[0], "--hybrid", "--web-seed", mirrors[1], "--web-seed", mirrors[2]},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hybrid ? "hybrid" : "v1");
    // Both cases write the same out.torrent, so the hybrid run must also replace the file of the
    // run before it; a stale one would fail the has_v2 check.
    std::vector<std::string> args = {"create", dir.Join("client"), "-o", dir.Join("out.torrent")};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const auto result = RunPublish(args);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto loaded = publish::LoadMetainfo(dir.Join("out.torrent"));
    std::vector<std::string> seeds;
    for (const auto& seed : loaded->web_seeds()) seeds.push_back(seed.url);
    // Comparing whole vectors holds the number and the order of the seeds at once.
    EXPECT_EQ(seeds, mirrors);
    EXPECT_EQ(loaded->info_hashes().has_v2(), c.hybrid);
    // A hybrid keeps its v1 hash beside the v2 one, so this holds in both cases.
    EXPECT_TRUE(loaded->info_hashes().has_v1());
    // Counted through ClientFilesOf because the v1 file list of a hybrid can also hold padding
    // entries, which are not files of the client.
    EXPECT_EQ(publish::ClientFilesOf(*loaded).size(), 5u);
  }
}

TEST(PublishCliTest, BadInputEndsWithAClearErrorAndItsExitCode) {
  TempDir dir;
  WriteSampleClient(dir.Path() / "client");
  // Used in two ways below: as a client folder with nothing to hash, and as an output path that is
  // a folder already.
  fs::create_directories(dir.Path() / "empty");
  WriteFile(dir.Path() / "garbage.torrent", "hello world");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  };
  // Several cases share an exit code, so the message tells which check refused. Some also fix the
  // order of the checks: a missing client folder is reported before the garbage metainfo is, and
  // port 70000, above the highest port 65535, is a usage error although x.torrent does not exist
  // either.
  const std::vector<Case> cases = {
      {{}, kUsage, "subcommand"},
      {{"frobnicate"}, kUsage, ""},
      {{"create", dir.Join("client")}, kUsage, "--output"},
      {{"create", dir.Join("client"), "-o", "x", "--bogus"}, kUsage, "--bogus"},
      {{"create", dir.Join("missing"), "-o", dir.Join("x.torrent")}, kBadInput, "not found"},
      {{"create", dir.Join("empty"), "-o", dir.Join("x.torrent")}, kBadInput, "no data"},
      {{"create", dir.Join("client"), "-o", dir.Join("x.torrent"), "--piece-size", "1000"},
       kBadInput,
       "piece size"},
      {{"create", dir.Join("client"), "-o", dir.Join("no/such/folder/x.torrent")},
       kOutput,
       "cannot write"},
      {{"create", dir.Join("client"), "-o", dir.Join("empty")}, kOutput, "folder"},
      {{"serve", dir.Join("client")}, kUsage, "--torrent"},
      {{"serve", dir.Join("missing"), "--torrent", dir.Join("garbage.torrent")},
       kBadInput,
       "not found"},
      {{"serve", dir.Join("client"), "--torrent", dir.Join("none.torrent")},
       kBadInput,
       "cannot read"},
      {{"serve", dir.Join("client"), "--torrent", dir.Join("garbage.torrent")},
       kBadInput,
       "not a valid metainfo"},
      {{"serve", dir.Join("client"), "--torrent", dir.Join("x.torrent"), "--http-port", "70000"},
       kUsage,
       "70000"},
  };
  for (const auto& c : cases) {
    // The first case has no arguments, and front() on an empty vector is undefined, hence the
    // separate name for it.
    SCOPED_TRACE(c.args.empty() ? "(nothing)" : c.args.front() + " ... " + c.args.back());
    const auto result = RunPublish(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_TRUE(Contains(result.err, c.message)) << result.err;
    // Looked at after every case, so a refused create that leaves a file behind fails under its
    // own trace.
    EXPECT_FALSE(fs::exists(dir.Path() / "x.torrent"));
  }
}

TEST(PublishCliTest, ServeWritesItsReadyFileServesAndStopsCleanlyOnSigterm) {
  TempDir dir;
  // Maps each path in the client to its contents, for comparison with what the server sends.
  const auto files = WriteSampleClient(dir.Path() / "client");
  ASSERT_EQ(RunPublish({"create", dir.Join("client"), "-o", dir.Join("client.torrent"),
                        "--web-seed", "http://127.0.0.1:1/mirror/"})
                .exitCode,
            0);
  // Port 0 lets the system pick free ports, so the test cannot collide with another server; the
  // real numbers come back through the ready file.
  PublishProcess serve({"serve", dir.Join("client"), "--torrent", dir.Join("client.torrent"),
                        "--http-port", "0", "--seed-port", "0", "--ready-file", dir.Join("ready")},
                       dir);
  const auto ready = WaitForReadyFile(dir.Path() / "ready");
  // Stops here with the child's stderr if the serve did not come up; at() below would throw on a
  // missing key.
  ASSERT_EQ(ready.count("http_port"), 1u) << serve.Stderr();
  const int port = std::stoi(ready.at("http_port"));
  EXPECT_GT(std::stoi(ready.at("seed_port")), 0);
  EXPECT_EQ(ready.at("torrent_url"),
            "http://127.0.0.1:" + std::to_string(port) + "/stand_zq5.torrent");
  // The web seed path defaults to the one the metainfo names.
  EXPECT_EQ(ready.at("web_seed_url"), "http://127.0.0.1:" + std::to_string(port) + "/mirror/");
  // A v1 info-hash is a 20-byte SHA-1, so 40 hex digits.
  EXPECT_EQ(ready.at("info_hash").size(), 40u);

  // The metainfo is served under a fixed name, whatever the local file is called, and byte for
  // byte.
  EXPECT_EQ(RawGet(port, "/stand_zq5.torrent").body, ReadFile(dir.Path() / "client.torrent"));
  EXPECT_EQ(RawGet(port, "/mirror/data/maps/one.map").body, files.at("data/maps/one.map"));
  const std::string out = serve.Stdout();
  EXPECT_TRUE(Contains(out, "metainfo: " + ready.at("torrent_url"))) << out;
  EXPECT_TRUE(Contains(out, "\nready\n")) << out;

  serve.Signal(SIGTERM);
  // A process killed by the signal's default action would have no exit code 0, so this shows that
  // serve handles SIGTERM and returns by itself.
  EXPECT_EQ(serve.Wait(30s), 0) << serve.Stderr();
  EXPECT_TRUE(Contains(serve.Stdout(), "stopped\n"));
  // No HTTP answer has status 0: after the exit nothing replies on the port any more.
  EXPECT_EQ(RawGet(port, "/stand_zq5.torrent").status, 0);
}

TEST(PublishCliTest, ServeIsOnTheTrackerBeforeItSaysReady) {
  // The port is chosen before the tracker runs, because the metainfo needs the announce URL and
  // the tracker in turn needs the info-hash of that metainfo.
  const int trackerPort = FreePort();
  TempDir dir;
  WriteSampleClient(dir.Path() / "client");
  const auto created =
      RunPublish({"create", dir.Join("client"), "-o", dir.Join("client.torrent"), "--tracker",
                  "http://127.0.0.1:" + std::to_string(trackerPort) + "/announce", "--whitelist",
                  dir.Join("whitelist.txt")});
  ASSERT_EQ(created.exitCode, 0) << created.err;
  const std::string infoHash =
      publish::InfoHashHex(*publish::LoadMetainfo(dir.Join("client.torrent")));
  // The whitelist did not exist before, so create also has to make it, with one hash and a line
  // end.
  EXPECT_EQ(ReadFile(dir.Path() / "whitelist.txt"), infoHash + "\n");
  Opentracker tracker({infoHash}, trackerPort);

  PublishProcess serve(
      {"serve", dir.Join("client"), "--torrent", dir.Join("client.torrent"), "--http-port", "0",
       "--seed-port", "0", "--seed-mode", "--ready-file", dir.Join("ready")},
      dir);
  const auto ready = WaitForReadyFile(dir.Path() / "ready");
  ASSERT_EQ(ready.count("seed_port"), 1u) << serve.Stderr();
  // A player that asks the tracker the moment the publisher is ready hears of the seeder.
  const auto peers = PeersFromTracker(trackerPort, infoHash);
  EXPECT_NE(std::find(peers.begin(), peers.end(), "127.0.0.1:" + ready.at("seed_port")),
            peers.end())
      << testing::PrintToString(peers);
  // The two lines must follow each other directly: ready is said only once the announce is
  // through.
  EXPECT_TRUE(Contains(serve.Stdout(), "\nannounced\nready\n")) << serve.Stdout();
  serve.Signal(SIGTERM);
  EXPECT_EQ(serve.Wait(30s), 0) << serve.Stderr();
  // The test fetched nothing over HTTP, so the closing total has to be zero.
  EXPECT_TRUE(Contains(serve.Stdout(), "served: 0 bytes of files over HTTP, ")) << serve.Stdout();
}

TEST(PublishCliTest, ServeWaitingForASilentTrackerStopsCleanlyOnSigterm) {
  // A tracker that takes connections and never answers.
  const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(silent, 16), 0);
  // The bind asked for port 0, so the port the kernel chose has to be read back before it can go
  // into the URL.
  ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string tracker =
      "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/announce";
  TempDir dir;
  WriteSampleClient(dir.Path() / "client");
  ASSERT_EQ(RunPublish({"create", dir.Join("client"), "-o", dir.Join("client.torrent"), "--tracker",
                        tracker})
                .exitCode,
            0);
  PublishProcess serve(
      {"serve", dir.Join("client"), "--torrent", dir.Join("client.torrent"), "--http-port", "0",
       "--seed-port", "0", "--seed-mode", "--ready-file", dir.Join("ready")},
      dir);
  // This line appears before the announce is answered, so the signal meets a serve that is still
  // held up by the tracker.
  ASSERT_TRUE(WaitUntil([&] { return Contains(serve.Stdout(), "seeding: "); }, 60s, 20ms))
      << serve.Stderr();
  serve.Signal(SIGTERM);
  EXPECT_EQ(serve.Wait(30s), 0) << serve.Stderr();
  EXPECT_TRUE(Contains(serve.Stdout(), "stopped\n")) << serve.Stdout();
  // The word may not occur anywhere in the output, nor the file exist: a script waiting for either
  // must not take the aborted start for a running server.
  EXPECT_FALSE(Contains(serve.Stdout(), "ready")) << serve.Stdout();
  EXPECT_FALSE(fs::exists(dir.Path() / "ready"));
  ::close(silent);
}

TEST(PublishCliTest, CreateAddsTheInfoHashToAWhitelistOnce) {
  TempDir dir;
  WriteSampleClient(dir.Path() / "client");
  // There is no line end after this entry, so create has to add one first; otherwise the two
  // hashes would run together into one line of 80 digits.
  WriteFile(dir.Path() / "whitelist.txt", "0123456789012345678901234567890123456789");
  // The second run finds the hash already listed. It must report success again, yet add no second
  // line, which also needs the same client to give the same info-hash both times.
  for (int run = 0; run < 2; ++run) {
    const auto result = RunPublish({"create", dir.Join("client"), "-o", dir.Join("client.torrent"),
                                    "--whitelist", dir.Join("whitelist.txt")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(Contains(result.out, "whitelisted ")) << result.out;
  }
  const std::string hash = publish::InfoHashHex(*publish::LoadMetainfo(dir.Join("client.torrent")));
  EXPECT_EQ(ReadFile(dir.Path() / "whitelist.txt"),
            "0123456789012345678901234567890123456789\n" + hash + "\n");
  // A whitelist that cannot be written fails the whole create, so no metainfo is left that the
  // tracker would not know.
  const auto refused = RunPublish({"create", dir.Join("client"), "-o", dir.Join("x.torrent"),
                                   "--whitelist", dir.Join("no/such/folder/whitelist.txt")});
  EXPECT_EQ(refused.exitCode, kOutput) << refused.err;
  EXPECT_FALSE(fs::exists(dir.Path() / "x.torrent"));
}

TEST(PublishCliTest, ServeRefusesAFolderThatDiffersAndATakenPort) {
  TempDir dir;
  WriteSampleClient(dir.Path() / "client");
  ASSERT_EQ(RunPublish({"create", dir.Join("client"), "-o", dir.Join("client.torrent")}).exitCode,
            0);
  // Stays up while the second serve asks for the same port, which is what makes that port taken.
  PublishProcess first({"serve", dir.Join("client"), "--torrent", dir.Join("client.torrent"),
                        "--http-port", "0", "--no-seed", "--ready-file", dir.Join("ready")},
                       dir);
  const auto ready = WaitForReadyFile(dir.Path() / "ready");
  ASSERT_EQ(ready.count("http_port"), 1u) << first.Stderr();
  const auto taken =
      RunPublish({"serve", dir.Join("client"), "--torrent", dir.Join("client.torrent"),
                  "--http-port", ready.at("http_port"), "--no-seed"});
  EXPECT_EQ(taken.exitCode, kNetwork) << taken.err;
  EXPECT_TRUE(Contains(taken.err, "cannot listen")) << taken.err;
  // SIGINT, as sent by Ctrl+C, has to end a serve as cleanly as SIGTERM does.
  first.Signal(SIGINT);
  EXPECT_EQ(first.Wait(30s), 0);

  // The metainfo still describes the old contents, so the folder and the torrent now disagree in
  // this one file, and the error has to name it.
  WriteFile(dir.Path() / "client/readme.txt", "changed after the metainfo was made\n");
  const auto mismatch =
      RunPublish({"serve", dir.Join("client"), "--torrent", dir.Join("client.torrent"),
                  "--http-port", "0", "--seed-port", "0"});
  EXPECT_EQ(mismatch.exitCode, kMismatch) << mismatch.err;
  EXPECT_TRUE(Contains(mismatch.err, "readme.txt")) << mismatch.err;
}

}  // namespace
}  // namespace mendwell::test
