// Sets an engine up the way the program does, but on loopback and a free port
// range, so that tests can run side by side.
#pragma once

#include <string>

#include "engine/TorrentEngine.h"

namespace mendwell::test {

// Installation folder, a free range of eleven ports on 127.0.0.1, InitEnvironment.
void InitTestEngine(TorrentEngine& engine, const std::string& installDir);

// What the start-up and the worker do up to step 3: add the torrent, check the
// installation to the end, pause. Fatal failures for a refused metainfo or a check that
// does not end (wrap the call in ASSERT_NO_FATAL_FAILURE to stop the test there).
void CheckInstallation(TorrentEngine& engine, const std::string& metainfoPath);

// What the worker does at step 4: hands the checked torrent to the library and resumes it.
void StartDownload(TorrentEngine& engine);

}  // namespace mendwell::test
