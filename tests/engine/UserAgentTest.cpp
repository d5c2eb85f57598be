// Tracker requests carry the engine's client name as user agent, and the first
// tracker answer ends "connecting".
#include <gtest/gtest.h>

#include "SwarmFixture.h"
#include "support/EngineSetup.h"
#include "support/HttpTestServer.h"
#include "support/Metainfo.h"
#include "support/SessionFacts.h"
#include "support/Wait.h"

namespace mendwell::test {
namespace {

TEST(UserAgent, TrackerRequestCarriesTheClientName) {
  ClientFolders folders;
  HttpTestServer tracker;
  // A bencoded answer with an interval of 1800 and a zero-length peers string: the tracker counts
  // as answered but offers nobody to connect to.
  tracker.ServeText("/announce", 200, "d8:intervali1800e5:peers0:e");
  tracker.Start();
  MetainfoOptions options;
  options.trackers = {tracker.Url("/announce")};
  WriteFile(folders.metainfoPath, MakeMetainfo(folders.correct, options).bytes);

  TorrentEngine engine;
  InitTestEngine(engine, folders.install.string());
  ASSERT_TRUE(engine.AddTorrent(folders.metainfoPath));
  engine.ResumeTorrent();
  ASSERT_TRUE(WaitUntil([&] { return engine.IsCheckingDone(); }));
  // Before any tracker has answered the state already reads "connecting", and it keeps that name
  // until an answer arrives.
  EXPECT_EQ(SessionFacts(engine.session).StateName(), "connecting");
  EXPECT_TRUE(tracker.Requests().empty());  // the end of the check announces nothing
  StartDownload(engine);
  ASSERT_TRUE(WaitUntil([&] { return !tracker.Requests().empty(); }));
  // Taking the first request relies on the ASSERT above, as front() of an empty list is undefined.
  const auto request = tracker.Requests().front();
  EXPECT_EQ(request.path, "/announce");
  EXPECT_EQ(request.userAgent, "tovik5client/0.13.0.0");
  // The answer named no peer, so leaving "connecting" for "seeding" cannot depend on a transfer.
  ASSERT_TRUE(WaitUntil([&] { return SessionFacts(engine.session).StateName() == "seeding"; }));
  EXPECT_EQ(SessionFacts(engine.session).snapshot.currentTracker, tracker.Url("/announce"));
}

}  // namespace
}  // namespace mendwell::test
