// The first lines a repair or a check writes to the support log (and the log page): the
// program with its version, the system and the BitTorrent library it runs on, the settings
// in use and what became of the configuration file.
#pragma once

#include <string>
#include <vector>

#include "ui/RateLimits.h"

namespace mendwell {

// caps: the caps the repair runs with (the configuration's, or a command line's).
std::vector<std::string> SupportLogHeader(const ui::RateLimits& caps);

}  // namespace mendwell
