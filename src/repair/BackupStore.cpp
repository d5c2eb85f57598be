#include "repair/BackupStore.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "fs/FileHelpers.h"

namespace mendwell {

namespace fs = std::filesystem;

namespace {

std::string BackupFolderTail() {
  return std::string(1, kSeparator) + kBackupFolderName + kSeparator;
}

// The path of file relative to the installation folder; empty when it is not inside.
std::string RelativeInstallPath(const std::string& installDir, const std::string& file) {
  if (installDir.empty() || file.empty()) return {};
  const fs::path relative =
      fs::path(file).lexically_normal().lexically_relative(fs::path(installDir).lexically_normal());
  if (relative.empty() || relative.is_absolute()) return {};
  for (const fs::path& part : relative)
    if (part == ".." || part == ".") return {};
  return relative.string();
}

}  // namespace

bool ClearReadOnlyFlags(const std::vector<std::string>& list) {
  for (const std::string& path : list) {
    if (IsReadOnlyFile(path) && !MakeFileWritable(path)) return false;
  }
  return true;
}

bool SnapshotLocalFiles(RepairState& state) {
  state.localFileList = state.engine.ListFiles(state.engine.InstallDir());
  return ClearReadOnlyFlags(state.localFileList);
}

bool PrepareBackupFolder(RepairState& state) {
  const std::string folder = state.engine.InstallDir() + kSeparator + kBackupFolderName;
  std::lock_guard lock(state.backupMutex);
  state.backupFolderPath = folder + kSeparator;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(folder, ec);
  if (fs::exists(status)) return fs::is_directory(status);
  return MakeDirectory(folder);
}

bool BackupFile(RepairState& state, const std::string& path) {
  const std::string relative = RelativeInstallPath(state.engine.InstallDir(), path);
  std::lock_guard lock(state.backupMutex);
  if (state.backupsSettled || relative.empty() || state.backupFolderPath.empty()) return false;
  state.backupMap[relative] = path;
  const fs::path target = fs::path(state.backupFolderPath) / relative;
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  return CopyFileOver(path, target.string());
}

bool RestoreFromBackupUnlocked(RepairState& state) {
  for (const auto& [relative, installed] : state.backupMap) {
    const fs::path backup = fs::path(state.backupFolderPath) / relative;
    if (!CopyFileOver(backup.string(), installed)) return false;
  }
  return true;
}

bool RestoreFromBackup(RepairState& state) {
  std::lock_guard lock(state.backupMutex);
  return RestoreFromBackupUnlocked(state);
}

bool IsBackupFolderPath(const std::string& folder) {
  const std::string tail = BackupFolderTail();
  return folder.size() > tail.size() &&
         folder.compare(folder.size() - tail.size(), tail.size(), tail) == 0;
}

bool ClearBackupFolderUnlocked(const std::string& folder) {
  if (!IsBackupFolderPath(folder)) return true;
  const fs::path root(folder.substr(0, folder.size() - 1));
  std::error_code ec;
  // The folder itself must be a real folder: a link could point anywhere.
  if (!fs::is_directory(fs::symlink_status(root, ec))) return true;
  std::vector<fs::path> files;
  // Links to folders are listed as entries, never entered.
  for (auto it = fs::recursive_directory_iterator(
           root, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::file_status status = it->symlink_status(ec);
    if (ec) {
      ec.clear();
      continue;
    }
    if (!fs::is_directory(status)) files.push_back(it->path());
  }
  for (const fs::path& file : files) {
    std::error_code removeError;
    fs::remove(file, removeError);  // a link goes, its target stays
  }
  return true;
}

bool ClearBackupFolder(RepairState& state, const std::string& folder) {
  std::lock_guard lock(state.backupMutex);
  return ClearBackupFolderUnlocked(folder);
}

bool SettleBackups(RepairState& state, BackupFate fate) {
  state.ending.store(true);
  std::lock_guard lock(state.backupMutex);
  if (state.backupsSettled) return true;
  state.backupsSettled = true;
  state.engine.PauseTorrent();
  switch (fate) {
    case BackupFate::Restore:
      if (!RestoreFromBackupUnlocked(state)) return false;
      ClearBackupFolderUnlocked(state.backupFolderPath);
      return true;
    case BackupFate::Clear:
      ClearBackupFolderUnlocked(state.backupFolderPath);
      return true;
    case BackupFate::Keep:
      return true;
  }
  return true;
}

}  // namespace mendwell
