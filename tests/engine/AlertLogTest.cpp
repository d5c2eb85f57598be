// TakeAlertLog drains every queued alert and keeps every logged one, in order, with the
// time the library posted it.
#include <gtest/gtest.h>

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/session.hpp>

#include <algorithm>
#include <thread>

#include "SwarmFixture.h"
#include "engine/AlertText.h"
#include "engine/MetainfoLoader.h"
#include "support/EngineSetup.h"
#include "support/LoopbackSession.h"
#include "support/Metainfo.h"
#include "support/SessionFacts.h"
#include "support/SessionProbe.h"
#include "support/TestSwarm.h"
#include "support/Wait.h"

namespace mendwell::test {
namespace {

using namespace std::chrono_literals;

// A complete installation of a torrent named "client" (or "."; the library names such a
// torrent by its info-hash) without trackers, checked and handed to the library, paused.
struct CheckedClient {
  TempDir temp;
  std::filesystem::path install = temp.Path() / "install";
  TorrentEngine engine;
  std::string infoHash;
  explicit CheckedClient(const std::string& name = "") {
    const auto client = temp.Path() / "published" / "client";
    WriteClientFolder(client, DefaultClientLayout());
    CopyFolder(name.empty() ? temp.Path() / "published" : client, install);
    MetainfoOptions options;
    options.name = name;
    infoHash = MakeMetainfo(client, options).infoHashHex;
    WriteFile(temp.Path() / "client.torrent", MakeMetainfo(client, options).bytes);
    InitTestEngine(engine, install.string());
    EXPECT_TRUE(engine.AddTorrent(temp.Join("client.torrent")));
    engine.ResumeTorrent();
    EXPECT_TRUE(WaitUntil([&] { return engine.IsCheckingDone(); }));
    EXPECT_TRUE(engine.BeginDownload());
  }
  // Takes whatever the add and the check left, until the queue stays quiet.
  void DrainUntilQuiet() {
    WaitUntil([&] {
      const bool empty = engine.TakeAlertLog().empty();
      std::this_thread::sleep_for(300ms);
      return empty && engine.TakeAlertLog().empty();
    });
  }
};

TEST(AlertLog, EveryAlertOfAPassIsKeptInOrderWithItsTime) {
  CheckedClient c;
  c.DrainUntilQuiet();
  const auto before = std::chrono::system_clock::now();
  c.engine.ResumeTorrent();  // "client resumed"
  std::this_thread::sleep_for(200ms);
  c.engine.PauseTorrent();  // "client paused"
  std::this_thread::sleep_for(200ms);
  c.engine.ResumeTorrent();  // "client resumed"
  std::this_thread::sleep_for(200ms);
  c.engine.PauseTorrent();  // "client paused"
  std::this_thread::sleep_for(500ms);
  const auto after = std::chrono::system_clock::now();
  const AlertLog log = c.engine.TakeAlertLog();
  std::vector<std::string> texts;
  for (const AlertLine& line : log) texts.push_back(line.text);
  // Detail lines of the engine's, without the torrent's name in front.
  EXPECT_EQ(texts, (std::vector<std::string>{"下载引擎：resumed", "下载引擎：paused",
                                             "下载引擎：resumed", "下载引擎：paused"}));
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_GE(log[i].at, before - 1s) << i;  // the library's stamp, on the wall clock
    EXPECT_LE(log[i].at, after + 1s) << i;
    if (i > 0) EXPECT_GE(log[i].at, log[i - 1].at) << i;
  }
  EXPECT_TRUE(c.engine.TakeAlertLog().empty());
}

TEST(AlertLog, OnlyTheNewestAreKeptWhenMoreComeThanItHolds) {
  CheckedClient c;
  c.DrainUntilQuiet();
  // More pauses than the log holds (the library posts one alert for each), then a resume.
  for (size_t i = 0; i < TorrentSession::kMaxPendingLog * 3 / 2; ++i) {
    c.engine.ResumeTorrent();
    c.engine.PauseTorrent();
  }
  std::this_thread::sleep_for(3s);   // the library takes the calls in turn
  SessionFacts(c.engine.session).StateName();  // every alert so far reaches the pending log
  c.engine.ResumeTorrent();         // "client resumed", the newest
  std::this_thread::sleep_for(1s);
  const AlertLog log = c.engine.TakeAlertLog();
  ASSERT_EQ(log.size(), TorrentSession::kMaxPendingLog);
  EXPECT_EQ(log.back().text, "下载引擎：resumed");
}

TEST(AlertLog, StateQueriesDoNotLoseAnAlert) {
  CheckedClient c;
  c.DrainUntilQuiet();
  c.engine.ResumeTorrent();
  std::this_thread::sleep_for(500ms);
  SessionFacts(c.engine.session).StateName();  // drains the queue too
  c.engine.IsCheckingDone();
  const AlertLog log = c.engine.TakeAlertLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log.front().text, "下载引擎：resumed");
}

// A torrent whose metainfo is named "." is named by its info-hash: no line begins with it.
// Every file (and the torrent) was complete before the download: none is said to finish.
TEST(AlertLog, NoInfoHashInFrontAndNothingFinishedThatWasCompleteBefore) {
  CheckedClient c(".");
  c.engine.ResumeTorrent();
  std::vector<std::string> texts;
  WaitUntil([&] {
    for (const AlertLine& line : c.engine.TakeAlertLog()) texts.push_back(line.text);
    return SessionFacts(c.engine.session).StateName() == "seeding" && texts.size() >= 3;
  });
  std::this_thread::sleep_for(300ms);
  for (const AlertLine& line : c.engine.TakeAlertLog()) texts.push_back(line.text);
  ASSERT_FALSE(texts.empty());
  for (const std::string& text : texts) {
    EXPECT_EQ(text.rfind(kEngineDetailMark, 0), 0u) << text;
    EXPECT_EQ(text.find(c.infoHash), std::string::npos) << text;
    EXPECT_EQ(text.find("finished downloading"), std::string::npos) << text;
  }
  EXPECT_NE(std::find(texts.begin(), texts.end(), "下载引擎：added torrent"), texts.end());
}

// The library's own torrent-finished alert, from a plain session, loses the name in front.
TEST(AlertLog, FinishedAlertTextWithoutTheTorrentName) {
  CheckedClient c;
  lt::session session(LoopbackSessionPack("", lt::alert_category::status));
  auto loaded = LoadMetainfo(c.temp.Join("client.torrent"));
  ASSERT_TRUE(loaded);
  lt::add_torrent_params params;
  params.ti = loaded->info;
  params.save_path = c.install.string();
  session.add_torrent(std::move(params));
  std::string text;
  ASSERT_TRUE(WaitUntil([&] {
    std::vector<lt::alert*> alerts;
    session.pop_alerts(&alerts);
    for (auto* alert : alerts)
      if (alert->type() == lt::torrent_finished_alert::alert_type) text = AlertLogText(*alert);
    return !text.empty();
  }));
  EXPECT_EQ(text, "下载引擎：torrent finished downloading");
}

TEST(AlertLog, FinishingLowersTheConnectionLimitTo60) {
  ClientFolders folders;
  TestSwarm swarm(folders.correct);
  swarm.WriteMetainfo(folders.metainfoPath);
  folders.Damage();
  TorrentEngine engine;
  InitTestEngine(engine, folders.install.string());
  ASSERT_TRUE(engine.AddTorrent(folders.metainfoPath));
  EXPECT_EQ(SessionProbe::ConnectionLimit(engine.session), 1024);
  engine.ResumeTorrent();
  ASSERT_TRUE(WaitUntil([&] { return engine.IsCheckingDone(); }));
  EXPECT_EQ(SessionProbe::ConnectionLimit(engine.session), 1024);  // damaged: not finished
  StartDownload(engine);
  ASSERT_TRUE(WaitUntil([&] { return SessionFacts(engine.session).StateName() == "seeding"; }));
  // The library applies a new limit on its own thread: it reads 60 soon after.
  EXPECT_TRUE(WaitUntil(
      [&] {
        SessionFacts(engine.session).StateName();  // takes the alerts
        return SessionProbe::ConnectionLimit(engine.session) == 60;
      },
      10s))
      << SessionProbe::ConnectionLimit(engine.session);
}

}  // namespace
}  // namespace mendwell::test
