// The states a repair goes through, against a real tracker and seeder on loopback.
#include <gtest/gtest.h>

#include <algorithm>

#include "SwarmFixture.h"
#include "support/EngineSetup.h"
#include "support/TestSwarm.h"
#include "support/Wait.h"

namespace mendwell::test {
namespace {

using namespace std::chrono_literals;

// Runs the worker's road: check, pause, inspect, download, until seeding.
std::vector<std::string> RunRepair(TorrentEngine& engine, const std::string& metainfoPath) {
  std::vector<std::string> states;
  EXPECT_TRUE(engine.AddTorrent(metainfoPath));
  engine.PauseTorrent();
  NoteState(engine, states);
  engine.ResumeTorrent();
  // Each poll also notes the state, so the list holds what the polls happened to see; a state
  // shorter than the gap between two polls can be absent.
  EXPECT_TRUE(WaitUntil([&] {
    NoteState(engine, states);
    return engine.IsCheckingDone();
  }));
  engine.PauseTorrent();
  NoteState(engine, states);
  EXPECT_FALSE(engine.GetFileList(0x101000).empty());
  NoteState(engine, states);
  StartDownload(engine);
  EXPECT_TRUE(WaitUntil([&] {
    NoteState(engine, states);
    // back() is valid because NoteState puts a state into an empty list before this is read.
    return states.back() == "seeding";
  }));
  return states;
}

TEST(StateSequence, DamagedInstallationChecksConnectsDownloadsAndSeeds) {
  ClientFolders folders;
  SwarmOptions options;
  // The cut in c.map alone leaves 500001 - 100000 = 400001 bytes to fetch, about 2 s at 204800
  // bytes a second, which gives the polls time to see the download.
  options.uploadRateLimit = 200 * 1024;  // keeps the download visible for a while
  TestSwarm swarm(folders.correct, options);
  swarm.WriteMetainfo(folders.metainfoPath);
  folders.Damage();

  TorrentEngine engine;
  InitTestEngine(engine, folders.install.string());
  const auto states = RunRepair(engine, folders.metainfoPath);

  EXPECT_TRUE(InOrder(states, {"checking", "connecting", "downloading", "seeding"}))
      << Join(states);
  EXPECT_TRUE(folders.InstallMatchesCorrect());
  std::string state;
  float progress = 0;
  // The engine's own report must agree with the names that NoteState took from SessionFacts, and
  // the progress must be full.
  engine.GetStateAndProgress(state, progress);
  EXPECT_EQ(state, "seeding");
  EXPECT_FLOAT_EQ(progress, 1.0f);
}

TEST(StateSequence, CompleteInstallationGoesFromConnectingToSeeding) {
  ClientFolders folders;
  TestSwarm swarm(folders.correct);
  swarm.WriteMetainfo(folders.metainfoPath);

  TorrentEngine engine;
  InitTestEngine(engine, folders.install.string());
  const auto states = RunRepair(engine, folders.metainfoPath);

  EXPECT_TRUE(InOrder(states, {"checking", "connecting", "seeding"})) << Join(states);
  // InOrder lets other states lie between the wanted ones, so the absence of "downloading" needs a
  // count of its own.
  EXPECT_EQ(std::count(states.begin(), states.end(), "downloading"), 0) << Join(states);
}

// A metainfo without trackers has nobody to connect to: a complete installation must
// still reach "seeding", which is what lets a repair finish its last step.
TEST(StateSequence, CompleteInstallationWithoutTrackersGoesStraightToSeeding) {
  ClientFolders folders;
  SwarmOptions options;
  options.tracker = false;
  options.seeder = false;
  options.webSeed = true;
  TestSwarm swarm(folders.correct, options);
  swarm.WriteMetainfo(folders.metainfoPath);

  TorrentEngine engine;
  InitTestEngine(engine, folders.install.string());
  const auto states = RunRepair(engine, folders.metainfoPath);

  EXPECT_TRUE(InOrder(states, {"checking", "seeding"})) << Join(states);
  EXPECT_EQ(std::count(states.begin(), states.end(), "connecting"), 0) << Join(states);
}

TEST(StateSequence, DeadTrackerWithWebSeedStillReachesSeeding) {
  ClientFolders folders;
  SwarmOptions options;
  options.tracker = false;
  options.deadTracker = true;
  options.seeder = false;
  options.webSeed = true;
  TestSwarm swarm(folders.correct, options);
  swarm.WriteMetainfo(folders.metainfoPath);
  // The damage gives the web seed something to deliver; it is the only source, as there is no
  // seeder and the tracker is dead.
  folders.Damage();

  TorrentEngine engine;
  InitTestEngine(engine, folders.install.string());
  const auto states = RunRepair(engine, folders.metainfoPath);

  // "downloading" is left out of the list, so the test passes whether or not a poll catches it.
  EXPECT_TRUE(InOrder(states, {"checking", "connecting", "seeding"})) << Join(states);
  EXPECT_TRUE(folders.InstallMatchesCorrect());
  // A matching installation does not show where the bytes came from; a request whose path starts
  // with /seed/ does. rfind from position 0 can match only at the start.
  bool webSeedAsked = false;
  for (const auto& request : swarm.Http().Requests())
    if (request.path.rfind("/seed/", 0) == 0) webSeedAsked = true;
  EXPECT_TRUE(webSeedAsked);
}

}  // namespace
}  // namespace mendwell::test
