// The monitor's wait between refresh passes ends as soon as the download finishes, so
// that step 5 starts without waiting out the pace; otherwise it lasts its whole bound.
#include <gtest/gtest.h>

#include <chrono>

#include "SwarmFixture.h"
#include "support/EngineSetup.h"
#include "support/TestSwarm.h"

namespace mendwell::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(DownloadEnd, TheWaitEndsWhenTheDownloadFinishesAndOtherwiseLastsItsBound) {
  ClientFolders folders;
  SwarmOptions options;
  options.uploadRateLimit = 200 * 1024;  // the download lasts well over the first wait
  TestSwarm swarm(folders.correct, options);
  swarm.WriteMetainfo(folders.metainfoPath);
  folders.Damage();

  TorrentEngine engine;
  InitTestEngine(engine, folders.install.string());
  ASSERT_NO_FATAL_FAILURE(CheckInstallation(engine, folders.metainfoPath));
  StartDownload(engine);

  // While pieces are still missing, a wait lasts its bound.
  auto start = Clock::now();
  EXPECT_FALSE(engine.session.WaitForDownloadEnd(100ms));
  EXPECT_GE(Clock::now() - start, 100ms);
  std::string state;
  float progress = 0;
  engine.GetStateAndProgress(state, progress);
  ASSERT_LT(progress, 1.0f) << state;

  // Waits far longer than the download takes end with it, the torrent complete.
  bool ended = false;
  const auto giveUp = Clock::now() + 60s;
  while (!ended && Clock::now() < giveUp) ended = engine.session.WaitForDownloadEnd(20s);
  ASSERT_TRUE(ended);
  engine.GetStateAndProgress(state, progress);
  EXPECT_EQ(state, "seeding");
  EXPECT_FLOAT_EQ(progress, 1.0f);
  // Seeding says every piece hashed right, not that every write reached the files.
  EXPECT_TRUE(engine.session.ReleaseFiles(30s));
  EXPECT_TRUE(folders.InstallMatchesCorrect());

  // The end is reported once: the next wait lasts its bound again.
  start = Clock::now();
  EXPECT_FALSE(engine.session.WaitForDownloadEnd(150ms));
  EXPECT_GE(Clock::now() - start, 150ms);
}

}  // namespace
}  // namespace mendwell::test
