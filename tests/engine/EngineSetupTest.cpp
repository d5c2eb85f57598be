// InitEnvironment: validation of the settings record, the log-level table and
// listening on the port range.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/AlertCategories.h"
#include "engine/SettingsValidation.h"
#include "engine/TorrentEngine.h"
#include "support/FreePort.h"
#include "support/Opentracker.h"
#include "support/TempDir.h"
#include "support/Wait.h"

namespace mendwell::test {
namespace {

// Pins down the engine's start-up rules, from plain functions up to real sockets. The level table
// and the category sets belong together: the severities 0, 1, 2 and 4 that come out of the first
// are the arguments of the second. Validation is tried on a loose settings record first and then
// through InitEnvironment, which must correct the record the engine itself holds. The last two
// tests occupy ports with sockets of their own and keep them open until the engine has been
// checked.
TEST(EngineSetup, LogLevelTable) {
  // Only the exact lower-case words "debug", "warning" and "fatal" leave 1; other case, a trailing
  // space or an empty text gives the same severity as "info".
  const std::pair<const char*, int> cases[] = {
      {"debug", 0}, {"warning", 2}, {"fatal", 4},   {"other", 1}, {"info", 1},
      {"", 1},      {"DEBUG", 1},   {"Warning", 1}, {"FATAL", 1}, {"debug ", 1},
  };
  for (const auto& [level, severity] : cases)
    EXPECT_EQ(SeverityOfLogLevel(level), severity) << level;
}

TEST(EngineSetup, LowerSeveritiesLogMoreCategories) {
  namespace cat = lt::alert_category;
  const auto fatal = LoggedCategories(4), warning = LoggedCategories(2), info = LoggedCategories(1),
             debug = LoggedCategories(0);
  EXPECT_EQ(fatal, cat::error);
  // a & b == b says that a contains b: fatal lies within warning, warning within info and info
  // within debug.
  EXPECT_EQ(warning & fatal, fatal);
  EXPECT_TRUE(warning & cat::storage);
  EXPECT_EQ(info & warning, warning);
  EXPECT_TRUE(info & cat::status);  // the torrent-finished alert
  EXPECT_TRUE(info & cat::tracker);
  EXPECT_FALSE(info & cat::peer_log);
  EXPECT_EQ(debug & info, info);
  EXPECT_TRUE(debug & cat::peer_log);
  // The session always queues what the engine needs to follow the state.
  EXPECT_TRUE(SessionAlertMask(fatal) & cat::tracker);
  EXPECT_TRUE(SessionAlertMask(fatal) & cat::connect);
}

TEST(EngineSetup, ValidationTable) {
  struct Case {
    int port;
    float ratio;
    int wantPort;
    float wantRatio;
  };
  // The engine's range reaches ten ports above the first, so 65525 is the last that fits (65525 +
  // 10 = 65535) and 65526 falls back to 7991. A ratio below 1 becomes 1, except 0, which stays as
  // it is.
  const Case cases[] = {
      {65525, 0.0f, 65525, 0.0f}, {65526, 0.5f, 7991, 1.0f}, {-1, -2.0f, 7991, 1.0f},
      {0, 1.5f, 0, 1.5f},         {7991, 1.0f, 7991, 1.0f},  {70000, 0.999f, 7991, 1.0f},
  };
  for (const auto& c : cases) {
    BtDownloadParam settings;
    settings.listenPort = c.port;
    settings.preferredRatio = c.ratio;
    ValidateSettings(settings);
    EXPECT_EQ(settings.listenPort, c.wantPort) << c.port;
    EXPECT_EQ(settings.preferredRatio, c.wantRatio) << c.ratio;
  }
}

TEST(EngineSetup, InitEnvironmentValidatesTheEngineRecord) {
  TorrentEngine engine;
  engine.session.settings.listenPort = 65526;
  engine.session.settings.preferredRatio = 0.5f;
  engine.session.settings.bindToInterface = "127.0.0.1";
  // 7991..8001 may be in use by another test or program; only the values matter here.
  EXPECT_TRUE(engine.InitEnvironment());
  EXPECT_EQ(engine.session.settings.listenPort, 7991);
  EXPECT_EQ(engine.session.settings.preferredRatio, 1.0f);
}

TEST(EngineSetup, ListenInterfacesText) {
  // An empty interface stands for the wildcard address of IPv4 and of IPv6. A single IPv6 address
  // gets brackets, which keep its colons apart from the one before the port.
  EXPECT_EQ(ListenInterfaces("", 7991), "0.0.0.0:7991,[::]:7991");
  EXPECT_EQ(ListenInterfaces("127.0.0.1", 17000), "127.0.0.1:17000");
  EXPECT_EQ(ListenInterfaces("::1", 17000), "[::1]:17000");
}

TEST(EngineSetup, ListensOnAPortOfTheRange) {
  const int first = FreePortRange(11);
  // Hold the first two ports: the engine must move on to the third.
  std::vector<int> held;
  for (int port : {first, first + 1}) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Bound to the same address the engine will use, so that its own attempt on these two ports
    // fails.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(fd, 1), 0);
    held.push_back(fd);
  }
  TorrentEngine engine;
  engine.session.settings.listenPort = first;
  engine.session.settings.bindToInterface = "127.0.0.1";
  EXPECT_TRUE(engine.InitEnvironment());
  // The library opens its sockets on its own thread, so the port is polled rather than tried once.
  EXPECT_TRUE(WaitUntil([&] { return AcceptsConnections(first + 2); }, std::chrono::seconds(20)));
  for (int fd : held) close(fd);
}

TEST(EngineSetup, InitEnvironmentIsTrueWhenTheWholeRangeIsTaken) {
  const int first = FreePortRange(11);
  std::vector<int> held;
  for (int port = first; port <= first + 10; ++port) {
    // The library uses UDP beside TCP on its port, so both kinds have to be taken for a port to be
    // fully in use.
    for (int type : {SOCK_STREAM, SOCK_DGRAM}) {
      const int fd = socket(AF_INET, type, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<uint16_t>(port));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
      // Only the stream socket can listen; the datagram socket holds its port by bind alone.
      if (type == SOCK_STREAM) listen(fd, 1);
      held.push_back(fd);
    }
  }
  TorrentEngine engine;
  engine.session.settings.listenPort = first;
  engine.session.settings.bindToInterface = "127.0.0.1";
  EXPECT_TRUE(engine.InitEnvironment());
  for (int fd : held) close(fd);
}

}  // namespace
}  // namespace mendwell::test
