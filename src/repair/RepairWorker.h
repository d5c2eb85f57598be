// The worker thread: repair steps 1 to 4 (snapshot, check, backups, download start).
#pragma once

#include <cstdint>

#include "engine/FileEntry.h"
#include "repair/RepairState.h"

namespace mendwell {

inline constexpr const char* kNoBackupSpaceText =
    "当前磁盘的备份空间不足600M，请手工清理磁盘后，再启动修复";
inline constexpr const char* kBackupFolderFailedText =
    "创建zq5backup备份目录失败，可能是已经存在该目录\n"
    "如果你确定该目录中的文件不需要，请手工删除后，在启动修复程序";

// A file is damaged when its progress is below 1.0 and it can be opened.
bool IsDamaged(const FileEntry& entry);
// The free space must be greater than the needed space.
bool HasBackupSpace(uint64_t freeSpace, uint64_t neededSpace);
// "备份文件" + the file's bare name + "失败".
std::string BackupFailedText(const std::string& path);

// Runs steps 1 to 4 and returns 0; every failure ends the process with -1.
int RepairWorker(RepairState& state);

}  // namespace mendwell
