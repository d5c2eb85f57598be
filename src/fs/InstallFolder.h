// Names the repair gives to entries of its own inside the installation folder: everything a
// repair may leave beside the client's files. The scripts (the demo, the package test) read the
// names from this file, so each constant below is one name in quotes on a line of its own.
#pragma once

#include <array>

namespace mendwell {

// The configuration, read and never written.
inline constexpr const char* kConfigFileName = "qn_mw_cfg.xml";
// The log a player can send to support, beside the configuration.
inline constexpr const char* kRepairLogFileName = "zq5repair.log";
// The backup folder: the undo journal lives in it. No file of the client may lie in it.
inline constexpr const char* kBackupFolderName = "zq5backup";

// Windows: the file the one-repair lock is held on (LockFileEx locks files, not folders);
// the system deletes it when the repair ends.
inline constexpr const char* kInstallLockFileName = "zq5repair.lock";

// Every entry above: what a comparison with the correct client leaves out.
inline constexpr std::array<const char*, 4> kEntriesBesideClient{
    kConfigFileName, kRepairLogFileName, kBackupFolderName, kInstallLockFileName};

}  // namespace mendwell
