// What step 5 stands on: the library calls the download done once every piece hashed
// right, not once its writes reached the files. After ReleaseFiles the installed files
// hold every fetched byte, and VerifyDownloadedPieces hashes the fetched pieces again
// from them: a wrong byte or a link in a fetched file's place fails it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "SwarmFixture.h"
#include "support/EngineSetup.h"
#include "support/TestSwarm.h"

namespace mendwell::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class DownloadedPieces : public testing::Test {
 protected:
  void SetUp() override {
    swarm.WriteMetainfo(folders.metainfoPath);
    folders.Damage();
    InitTestEngine(engine, folders.install.string());
    ASSERT_NO_FATAL_FAILURE(CheckInstallation(engine, folders.metainfoPath));
    StartDownload(engine);
    bool ended = false;
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (!ended && std::chrono::steady_clock::now() < giveUp)
      ended = engine.session.WaitForDownloadEnd(20s);
    ASSERT_TRUE(ended);
    ASSERT_TRUE(engine.session.ReleaseFiles(30s));
  }

  ClientFolders folders;
  TestSwarm swarm{folders.correct};
  TorrentEngine engine;
};

TEST_F(DownloadedPieces, AfterTheWritesAreDoneEveryFetchedPieceVerifies) {
  EXPECT_TRUE(folders.InstallMatchesCorrect());
  EXPECT_TRUE(engine.session.VerifyDownloadedPieces());
}

TEST_F(DownloadedPieces, AWrongByteInAFetchedPieceFailsTheVerification) {
  FlipByte(folders.install / "data/a.pak", 1000);  // the piece the check found bad
  EXPECT_FALSE(engine.session.VerifyDownloadedPieces());
  FlipByte(folders.install / "data/a.pak", 1000);
  EXPECT_TRUE(engine.session.VerifyDownloadedPieces());
}

TEST_F(DownloadedPieces, AFetchedFileReplacedByALinkIsNeverReadThrough) {
  // The link leads to the right bytes; still, nothing is read through it.
  const fs::path file = folders.install / "sound/d.snd";
  fs::remove(file);
  fs::create_symlink(folders.correct / "sound/d.snd", file);
  EXPECT_FALSE(engine.session.VerifyDownloadedPieces());
}

}  // namespace
}  // namespace mendwell::test
