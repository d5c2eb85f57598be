// --check-only: the check of an installation that changes nothing, as a command a front
// end runs. Its outcome is typed (repair/InstallCheck.h); the texts a front end shows of
// it come from the same places the repair's do.
#pragma once

#include <string>

#include "app/CMendwellDlg.h"
#include "fs/InstallFolder.h"
#include "repair/FileProblemText.h"
#include "repair/InstallCheck.h"

namespace mendwell {

// Checks installDir against the metainfo at torrentUrl. A repair or another check on the
// folder is a Locked failure; the lock stays held until the process ends. stop is asked
// several times a second.
InstallCheckOutcome RunCheckCommand(const std::string& installDir, const std::string& torrentUrl,
                                    const StopRequest& stop);

}  // namespace mendwell
