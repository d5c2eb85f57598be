// Names the repair gives to entries of its own inside the installation folder.
#pragma once

namespace mendwell {

// The backup folder: the undo journal lives in it. No file of the client may lie in it.
inline constexpr const char* kBackupFolderName = "zq5backup";
// The log a player can send to support, beside the configuration.
inline constexpr const char* kRepairLogFileName = "zq5repair.log";

}  // namespace mendwell
