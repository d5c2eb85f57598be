// Sets an engine up the way the program does, but on loopback and a free port
// range, so that tests can run side by side.
#pragma once

#include <string>

#include "engine/TorrentEngine.h"

namespace mendwell::test {

// Installation folder, a free range of eleven ports on 127.0.0.1, InitEnvironment.
void InitTestEngine(TorrentEngine& engine, const std::string& installDir);

// What the worker does at step 4: hands the checked torrent to the library and resumes it.
void StartDownload(TorrentEngine& engine);

}  // namespace mendwell::test
