// What the programs' --help says beyond their options, and so their man pages (help2man
// makes them from --help): the files of an installation a repair reads and leaves.
#pragma once

#include <string>

namespace mendwell {

// "Files:" and a paragraph for each: the configuration with its keys, the backup folder
// with the undo journal, the support log. DIR stands for the installation folder.
std::string InstallationFilesHelp();

}  // namespace mendwell
