// What the program runs on, for the support log and the installed-program rule: the
// operating system in words, and whether a folder is one of the system's own program
// folders (where a packaged program lies, never a game client).
#pragma once

#include <string>

namespace mendwell {

// "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-26-amd64 x86_64": the distribution's name
// (os-release) when it gives one, then the kernel and the machine.
std::string OperatingSystemText();

// True for the folders a system keeps its installed programs in (/usr and below, /bin,
// /sbin): a program there was installed by a package and has no client beside it.
bool IsSystemProgramFolder(const std::string& folder);

}  // namespace mendwell
