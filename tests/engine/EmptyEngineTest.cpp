// What the engine answers with no torrent: before AddTorrent, after StopTorrent,
// and when the metainfo cannot be loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "SwarmFixture.h"
#include "support/EngineSetup.h"
#include "support/Metainfo.h"
#include "support/SessionFacts.h"
#include "support/TempDir.h"
#include "support/Wait.h"

namespace mendwell::test {
namespace {

// Checks that an engine without a torrent gives neutral answers and survives each call, and that
// it refuses metainfo it can't load. ExpectEmptyAnswers holds the shared expectations; the tests
// reach it with a fresh engine, after stopping a torrent that was only added, and after stopping
// one already handed over by BeginDownload. It ends by calling StopTorrent itself, so the engine
// is stopped when it returns. The other tests cover what the check verdict keeps after the
// hand-over, and a second AddTorrent.
void ExpectEmptyAnswers(TorrentEngine& engine) {
  const SessionFacts facts(engine.session);
  EXPECT_EQ(facts.StateName(), "finished");
  EXPECT_EQ(facts.TorrentName(), "");
  EXPECT_EQ(facts.Comment(), "");
  EXPECT_EQ(facts.Creator(), "");
  EXPECT_EQ(facts.PieceLength(), 0);
  EXPECT_EQ(facts.snapshot.TotalSize(), 0);
  EXPECT_EQ(facts.FileCount(), 0);
  EXPECT_TRUE(facts.FileRecords().empty());
  EXPECT_EQ(facts.snapshot.totalDone, 0);
  EXPECT_EQ(facts.snapshot.numPeers, 0);
  EXPECT_EQ(facts.snapshot.numSeeds, 0);
  EXPECT_EQ(facts.snapshot.distributedCopies, 0.0f);
  EXPECT_EQ(facts.snapshot.downloadRate, 0.0f);
  EXPECT_EQ(facts.snapshot.uploadRate, 0.0f);
  EXPECT_EQ(facts.snapshot.totalDownload, 0);
  EXPECT_EQ(facts.snapshot.totalUpload, 0);
  EXPECT_EQ(facts.snapshot.failedBytes, 0);
  EXPECT_EQ(facts.snapshot.currentTracker, "");
  EXPECT_TRUE(engine.GetFileList(0x101000).empty());
  EXPECT_TRUE(engine.TakeAlertLog().empty());
  EXPECT_FALSE(engine.IsCheckingDone());
  // Both start with values that differ from the expected ones, so a call that left its output
  // arguments untouched would fail here.
  std::string state = "x";
  float progress = 0.5f;
  engine.GetStateAndProgress(state, progress);
  EXPECT_EQ(state, "finished");
  EXPECT_EQ(progress, 0.0f);  // no bytes: shown as 0 rather than an undefined quotient
  // Neither call has a result to compare: with no torrent they just have to return without
  // throwing.
  engine.PauseTorrent();
  engine.ResumeTorrent();
  // With no torrent there is nothing to wait for, so the stop has to succeed and do so within half
  // a second.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(engine.StopTorrent());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

TEST(EmptyEngine, BeforeAddTorrentEverythingIsEmpty) {
  TempDir install;
  TorrentEngine engine;
  InitTestEngine(engine, install.Str());
  ExpectEmptyAnswers(engine);
}

TEST(EmptyEngine, AfterStopTorrentEverythingIsEmpty) {
  ClientFolders folders;
  MetainfoOptions options;
  WriteFile(folders.metainfoPath, MakeMetainfo(folders.correct, options).bytes);
  TorrentEngine engine;
  InitTestEngine(engine, folders.install.string());
  ASSERT_TRUE(engine.AddTorrent(folders.metainfoPath));
  // The state is already "checking" straight after AddTorrent, before any ResumeTorrent, so this
  // stop comes before the check was ever resumed.
  EXPECT_EQ(SessionFacts(engine.session).StateName(), "checking");
  EXPECT_EQ(SessionFacts(engine.session).FileCount(), 7);

  EXPECT_TRUE(engine.StopTorrent());
  ExpectEmptyAnswers(engine);
}

// A damaged client whose check the engine has finished.
void CheckDamagedClient(const ClientFolders& folders, TorrentEngine& engine) {
  // The metainfo describes the correct folder while the engine works on the install folder, so the
  // damage shows up as bad pieces in the verdict.
  WriteFile(folders.metainfoPath, MakeMetainfo(folders.correct, MetainfoOptions{}).bytes);
  folders.Damage();
  InitTestEngine(engine, folders.install.string());
  ASSERT_TRUE(engine.AddTorrent(folders.metainfoPath));
  engine.ResumeTorrent();
  ASSERT_TRUE(WaitUntil([&] { return engine.IsCheckingDone(); }));
}

TEST(EmptyEngine, AfterStoppingTheTorrentTheLibraryHadEverythingIsEmpty) {
  ClientFolders folders;
  TorrentEngine engine;
  CheckDamagedClient(folders, engine);
  // A failed ASSERT in CheckDamagedClient returns from that helper only; without this line the
  // test would go on with an engine whose check never finished.
  if (HasFatalFailure()) return;
  ASSERT_TRUE(engine.BeginDownload());
  EXPECT_FALSE(engine.BeginDownload());  // once only
  EXPECT_TRUE(engine.StopTorrent());
  ExpectEmptyAnswers(engine);
  // Stopping does not make a new hand-over possible: there is no torrent left to begin.
  EXPECT_FALSE(engine.BeginDownload());
}

// Once the library has the pieces, the files' facts of the check are let go (50,000 paths
// on a large client); the pieces stay for the states shown until the library reports.
TEST(EmptyEngine, TheHandOverKeepsOnlyTheVerdictsPieces) {
  ClientFolders folders;
  TorrentEngine engine;
  CheckDamagedClient(folders, engine);
  if (HasFatalFailure()) return;
  // Taken before BeginDownload, as the reference for what the hand-over drops and what it keeps.
  const auto checked = engine.GetCheckVerdict();
  ASSERT_TRUE(checked);
  ASSERT_EQ(checked->files.size(), 7u);
  // At least one piece must be bad, otherwise the comparison of goodPieces below would also pass
  // for a list reset to all good.
  ASSERT_NE(std::count(checked->goodPieces.begin(), checked->goodPieces.end(), false), 0);

  ASSERT_TRUE(engine.BeginDownload());
  const auto kept = engine.GetCheckVerdict();
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->files.empty());
  EXPECT_EQ(kept->goodPieces, checked->goodPieces);
  EXPECT_EQ(kept->pieceLength, checked->pieceLength);
  EXPECT_EQ(kept->totalSize, checked->totalSize);
  EXPECT_EQ(checked->files.size(), 7u);  // a caller's verdict is its own
  EXPECT_TRUE(engine.StopTorrent());
}

TEST(EmptyEngine, UnloadableMetainfoIsRefusedWithoutThrowing) {
  TempDir temp;
  ClientFolders folders;
  const std::string valid = MakeMetainfo(folders.correct, MetainfoOptions{}).bytes;
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty file", ""},
      {"not bencoded", "hello world"},
      {"bencoded list", "li1ei2ee"},
      {"no info dictionary", "d8:announce3:urle"},
      {"info without files or length", "d4:infod4:name1:x12:piece lengthi16384e6:pieces0:ee"},
      {"cut short", valid.substr(0, valid.size() / 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(temp.Path() / "bad.torrent", c.bytes);
    // A new engine for each case, so a refusal can only come from the bytes and not from an
    // earlier AddTorrent.
    TorrentEngine engine;
    InitTestEngine(engine, folders.install.string());
    EXPECT_FALSE(engine.AddTorrent(temp.Join("bad.torrent")));
    EXPECT_EQ(SessionFacts(engine.session).StateName(), "finished");
  }
  // One engine takes both paths: neither a missing file nor a folder can be read as metainfo.
  TorrentEngine engine;
  InitTestEngine(engine, folders.install.string());
  EXPECT_FALSE(engine.AddTorrent(temp.Join("missing.torrent")));
  EXPECT_FALSE(engine.AddTorrent(temp.Str()));  // a folder
}

TEST(EmptyEngine, SecondAddTorrentIsRefused) {
  ClientFolders folders;
  WriteFile(folders.metainfoPath, MakeMetainfo(folders.correct, MetainfoOptions{}).bytes);
  TorrentEngine engine;
  InitTestEngine(engine, folders.install.string());
  ASSERT_TRUE(engine.AddTorrent(folders.metainfoPath));
  EXPECT_FALSE(engine.AddTorrent(folders.metainfoPath));
  // The refused call leaves the first torrent in place: still its 7 files, neither none nor twice
  // as many.
  EXPECT_EQ(SessionFacts(engine.session).FileCount(), 7);
}

}  // namespace
}  // namespace mendwell::test
