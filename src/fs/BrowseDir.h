// Recursive directory walker. Never follows links, never reports a file outside the
// folder it was asked for, and leaves the process's working directory alone. Entries are
// read with a FolderReader and looked up by name inside their open folder: a folder costs
// no lookup, a file one.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "fs/FileAttributes.h"
#include "fs/Folder.h"

namespace mendwell {

// The files of a walk in visiting order, and the read-only ones among them (for a link,
// its target's state).
struct FolderListing {
  std::vector<std::string> all;
  std::vector<std::string> readOnly;
};

class CBrowseDir {
 public:
  CBrowseDir();

  // Resolves folder to an absolute path ending in a separator; false when it is
  // not a folder that can be entered.
  bool SetStartFolder(const std::string& folder);
  // Visits startFolder, then walks it. True when the walk ran to its end.
  bool StartWalk();
  // Files of folder first, then each non-hidden sub-folder, depth first.
  bool WalkFolder(const std::string& folder);

  const std::string& StartFolder() const { return startFolder; }

 protected:
  ~CBrowseDir() = default;
  virtual bool VisitFile(const std::string& path);
  // The same with the file's attributes (a link's: its target's); calls VisitFile.
  virtual bool VisitFileWithAttributes(const std::string& path, FileAttributes attributes);
  virtual bool VisitDirectory(const std::string& folder, const std::string& parent);

 private:
  // True for a link that resolves to a non-folder inside the folder being walked.
  bool IsListableLink(const std::string& link) const;
  // Walks the open folder, whose path is folder.
  bool WalkOpenFolder(const Folder& open, const std::string& folder);

  std::string startFolder;
  bool startFolderValid = false;
  std::filesystem::path startRoot;  // startFolder with every link resolved, for link checks
};

// The walker that collects the full path of every file it visits.
class CBrowseDirImpl final : public CBrowseDir {
 public:
  void ClearCollected() { collected = {}; }
  const std::vector<std::string>& CollectedFiles() const { return collected.all; }
  // Hands the listing over and starts an empty one.
  FolderListing TakeCollected() { return std::exchange(collected, {}); }

 protected:
  bool VisitFileWithAttributes(const std::string& path, FileAttributes attributes) override;
  bool VisitDirectory(const std::string& folder, const std::string& parent) override;

 private:
  FolderListing collected;
};

}  // namespace mendwell
