// A pause and a resume during the download: data flows again within seconds, not after
// the library's default minute before it tries the same peer again.
#include <gtest/gtest.h>

#include <filesystem>

#include "SwarmFixture.h"
#include "support/EngineSetup.h"
#include "support/SessionFacts.h"
#include "support/TestSwarm.h"
#include "support/Wait.h"

namespace mendwell::test {
namespace {

using namespace std::chrono_literals;

TEST(PauseResume, DataFlowsAgainSoonAfterAResume) {
  ClientFolders folders;
  SwarmOptions options;
  options.uploadRateLimit = 32 * 1024;  // the download lasts about 25 s
  TestSwarm swarm(folders.correct, options);
  swarm.WriteMetainfo(folders.metainfoPath);
  std::filesystem::remove(folders.install / "data/maps/c.map");
  std::filesystem::remove(folders.install / "sound/d.snd");

  TorrentEngine engine;
  InitTestEngine(engine, folders.install.string());
  ASSERT_TRUE(engine.AddTorrent(folders.metainfoPath));
  engine.ResumeTorrent();
  ASSERT_TRUE(WaitUntil([&] { return engine.IsCheckingDone(); }));
  StartDownload(engine);
  const int64_t atStart = SessionFacts(engine.session).snapshot.totalDone;
  ASSERT_TRUE(WaitUntil(
      [&] { return SessionFacts(engine.session).snapshot.totalDone > atStart + 64 * 1024; }, 60s));

  engine.PauseTorrent();
  std::this_thread::sleep_for(1s);
  const int64_t atResume = SessionFacts(engine.session).snapshot.totalDone;
  engine.ResumeTorrent();
  // Another 64 KiB verified within 20 s (two seconds' worth at the seeder's limit, plus the
  // tracker's answer); the library's default would hold the peer back for a minute.
  EXPECT_TRUE(WaitUntil(
      [&] { return SessionFacts(engine.session).snapshot.totalDone > atResume + 64 * 1024; }, 20s,
      50ms))
      << "verified " << SessionFacts(engine.session).snapshot.totalDone - atResume
      << " bytes since the resume";
  swarm.SetUploadRateLimit(0);
  EXPECT_TRUE(
      WaitUntil([&] { return SessionFacts(engine.session).StateName() == "seeding"; }, 60s));
  EXPECT_TRUE(folders.InstallMatchesCorrect());
}

}  // namespace
}  // namespace mendwell::test
