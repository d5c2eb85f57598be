// The worker thread: repair steps 1 to 4 (snapshot, check, backups, download start).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/CheckVerdict.h"
#include "engine/FileEntry.h"
#include "repair/RepairState.h"
#include "repair/report/CheckReport.h"

namespace mendwell {

// A file is damaged when its progress is below 1.0 and it can be opened.
bool IsDamaged(const FileEntry& entry);
// Catalog indices of the files the check found damaged, missing, short or over-long,
// ascending.
std::vector<uint32_t> DamagedFiles(const CheckReport& report);
// "备份文件" + the file's bare name + "失败".
std::string BackupFailedText(const std::string& path);
// The figures of the free-space rule for the log page: needed and free, in bytes and MiB.
std::string BackupSpaceReason(uint64_t neededSpace, uint64_t freeSpace);

// Runs steps 1 to 4 and returns 0; every failure ends the process with -1.
int RepairWorker(RepairState& state);

}  // namespace mendwell
