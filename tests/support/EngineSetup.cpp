/*
 * Takes a TorrentEngine through its stages in a fixed order: settings and environment, then adding
 * and checking the torrent, then the download.
 */
#include "support/EngineSetup.h"

#include <gtest/gtest.h>

#include "support/FreePort.h"
#include "support/Wait.h"

namespace mendwell::test {

void InitTestEngine(TorrentEngine& engine, const std::string& installDir) {
  engine.SetInstallDir(installDir);
  engine.session.settings.listenPort = FreePortRange(11);
  engine.session.settings.bindToInterface = "127.0.0.1";
  engine.InitEnvironment();
}

void CheckInstallation(TorrentEngine& engine, const std::string& metainfoPath) {
  ASSERT_TRUE(engine.AddTorrent(metainfoPath));
  engine.ResumeTorrent();
  // A failed ASSERT returns from here at once, so the engine is then left unpaused.
  ASSERT_TRUE(WaitUntil([&] { return engine.IsCheckingDone(); }));
  engine.PauseTorrent();
}

void StartDownload(TorrentEngine& engine) {
  engine.BeginDownload();
  engine.ResumeTorrent();
}

}  // namespace mendwell::test
