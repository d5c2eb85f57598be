// Step 5 with a real download: the integration succeeds only on installed files that hold
// every fetched piece right. A wrong byte left in a fetched piece (what a write the
// library had not done yet left behind) fails it with its own code, and the journal then
// puts the installation back as it was before the repair.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "repair/backups/BackupStore.h"
#include "repair/backups/Integration.h"
#include "support/ClientFolder.h"
#include "support/EngineSetup.h"
#include "support/InstallSnapshot.h"
#include "support/TempDir.h"
#include "support/TestSwarm.h"

namespace mendwell::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class VerifiedIntegration : public testing::Test {
 protected:
  void SetUp() override {
    WriteClientFolder(correct, DefaultClientLayout());
    CopyFolder(correct, install);
    swarm = std::make_unique<TestSwarm>(correct);
    swarm->WriteMetainfo(metainfoPath);
    FlipByte(install / "data/a.pak", 1000);
    CutFile(install / "data/maps/c.map", 100000);
    fs::remove(install / "sound/d.snd");
    before = Snapshot(install);

    InitTestEngine(engine, install.string());
    ASSERT_NO_FATAL_FAILURE(CheckInstallation(engine, metainfoPath));
    const auto verdict = engine.GetCheckVerdict();
    ASSERT_TRUE(verdict);
    const JournalPlan plan = MakeJournalPlan(install.string(), *verdict, {});
    ASSERT_TRUE(store.PrepareBackupFolder());
    ASSERT_EQ(store.Seal(plan).status, JournalWriteStatus::Sealed);
    ASSERT_EQ(store.HandOver({}, [&] { StartDownload(engine); }).kind,
              HandOverOutcome::Kind::HandedOver);
    catalog = engine.session.Snapshot(false).catalog;
    bool ended = false;
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (!ended && std::chrono::steady_clock::now() < giveUp)
      ended = engine.session.WaitForDownloadEnd(20s);
    ASSERT_TRUE(ended);
  }

  TempDir temp;
  fs::path correct = temp.Path() / "correct";
  fs::path install = temp.Path() / "install";
  std::string metainfoPath = temp.Join("client.torrent");
  std::unique_ptr<TestSwarm> swarm;
  TorrentEngine engine;
  BackupStore store{engine};
  std::shared_ptr<const TorrentCatalog> catalog;
  std::map<std::string, std::string> before;
};

TEST_F(VerifiedIntegration, RightFilesIntegrate) {
  const IntegrationOutcome outcome = store.Integrate(*catalog);
  EXPECT_EQ(outcome.kind, IntegrationOutcome::Kind::Integrated) << outcome.result;
  EXPECT_EQ(Snapshot(install), Snapshot(correct));
}

TEST_F(VerifiedIntegration, AWrongByteInAFetchedPieceIsNoSuccessAndTheJournalPutsAllBack) {
  // Written once the library's writes are done: the first thing step 5 waits for.
  ASSERT_TRUE(engine.session.ReleaseFiles(30s));
  FlipByte(install / "data/maps/c.map", 200000);  // in the part the download fetched
  const IntegrationOutcome outcome = store.Integrate(*catalog);
  EXPECT_EQ(outcome.kind, IntegrationOutcome::Kind::Failed);
  EXPECT_EQ(outcome.result, kRepairedDataWrong);
  EXPECT_FALSE(store.Succeeded());
  EXPECT_EQ(store.Settle(Settlement::Restored), Settlement::Restored);
  EXPECT_EQ(store.HowSettled(), Settlement::Restored);
  EXPECT_EQ(Snapshot(install), before);
}

}  // namespace
}  // namespace mendwell::test
