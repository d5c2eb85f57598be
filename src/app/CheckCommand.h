// --check-only: the check of an installation that changes nothing, as a command a front
// end runs. Its outcome is the typed view app/CheckView.h; the texts a front end shows of
// it come from the same places the repair's do.
#pragma once

#include <functional>
#include <string>

#include "app/CheckView.h"

namespace mendwell {

// Checks installDir against the metainfo at torrentUrl. A repair or another check on the
// folder is a Locked failure; the lock stays held until the process ends. stop is asked
// several times a second. The check's lines go to the log file.
CheckView RunCheckCommand(const std::string& installDir, const std::string& torrentUrl,
                          const std::function<bool()>& stop);

}  // namespace mendwell
