// The version of the BitTorrent library the program runs with (the shared library's own,
// which may be newer than the one it was built against), for the support log.
#pragma once

#include <string>

namespace mendwell {

// "2.0.8.0".
std::string EngineLibraryVersion();

}  // namespace mendwell
