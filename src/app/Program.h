// What a front end needs of the program beside its commands: the installation they work
// on, the configuration's figures a front end shows or overrides, and the process's use of
// memory. Front ends include app/ and ui/ only; what they need of the layers below comes
// through here.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "ui/RateLimits.h"

namespace mendwell {

// First thing in main, before any thread starts: the heap's arenas bounded, so that the
// memory one step of the repair frees serves the next (repair/process/FreedMemory.h).
void PrepareProcess();

// The program's version, "1.0.0".
const char* ProgramVersion();

// True when the running program lies in one of the system's program folders (a package
// installed it under /usr): no game client lies beside it, so the folder of the program is
// no installation to work on.
bool InstalledWithoutClient();
// The folder of the running program, without a trailing separator.
std::string ExecutableFolder();

// The installation the commands work on: dir, made absolute, without trailing separators;
// the folder of the running program when dir is empty. Before the first command.
void UseInstallation(const std::string& dir);
std::string InstallationFolder();
// The configuration's metainfo URL and file name, and its refresh interval.
std::string MetainfoUrl();
std::string MetainfoFileName();
std::chrono::milliseconds RefreshInterval();
// The configuration's caps (CMendwellDlg::UseRateLimits sets those of one run).
ui::RateLimits ConfiguredRateLimits();

}  // namespace mendwell
