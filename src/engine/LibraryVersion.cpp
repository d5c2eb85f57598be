/*
 * Copies the text the library returns at run time.
 */
#include "engine/LibraryVersion.h"

#include <libtorrent/version.hpp>

namespace mendwell {

std::string EngineLibraryVersion() { return lt::version(); }

}  // namespace mendwell
