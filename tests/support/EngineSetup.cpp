#include "support/EngineSetup.h"

#include "support/FreePort.h"

namespace mendwell::test {

void InitTestEngine(TorrentEngine& engine, const std::string& installDir) {
  engine.SetInstallDir(installDir);
  engine.session.settings.listenPort = FreePortRange(11);
  engine.session.settings.bindToInterface = "127.0.0.1";
  engine.InitEnvironment();
}

void StartDownload(TorrentEngine& engine) {
  engine.BeginDownload();
  engine.ResumeTorrent();
}

}  // namespace mendwell::test
