// Recursive directory walker. Never follows links, never reports a file outside the
// folder it was asked for, and leaves the process's working directory alone.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace mendwell {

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
  virtual bool VisitDirectory(const std::string& folder, const std::string& parent);

 private:
  // True for a link that resolves to a non-folder inside the folder being walked.
  bool IsListableLink(const std::filesystem::path& link) const;

  std::string startFolder;
  bool startFolderValid = false;
  std::filesystem::path startRoot;  // startFolder with every link resolved, for link checks
};

// The walker that collects the full path of every file it visits.
class CBrowseDirImpl final : public CBrowseDir {
 public:
  void ClearCollected() { collectedFiles.clear(); }
  std::vector<std::string> CollectedFiles() const { return collectedFiles; }

 protected:
  bool VisitFile(const std::string& path) override;
  bool VisitDirectory(const std::string& folder, const std::string& parent) override;

 private:
  std::vector<std::string> collectedFiles;
};

}  // namespace mendwell
