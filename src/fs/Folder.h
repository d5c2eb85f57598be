// An open folder: the names inside it are looked up, opened, removed and renamed there,
// without walking the folder's own path again (most of the cost of a lookup over tens of
// thousands of small files), and a link at a name is never followed unless asked. Its
// entries are read with a FolderReader. Implemented per platform like File.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "fs/Entry.h"
#include "fs/File.h"

namespace mendwell {

class Folder {
 public:
  Folder() = default;
  ~Folder();
  Folder(Folder&& other) noexcept;
  Folder& operator=(Folder&& other) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  // Opens the folder at path, links on the way followed as a path lookup passes them.
  static Folder Open(const std::string& path, std::error_code& error);
  // The same for looking names up in it only: no listing, no sync (where the platform
  // has such a lighter handle: O_PATH).
  static Folder OpenForLookups(const std::string& path, std::error_code& error);
  // The folder `name` inside parent (parent's own path may pass through links), created
  // first when create is set. Only a real folder at that name: a link is refused, even
  // one to a folder.
  static Folder OpenReal(const std::string& parent, const char* name, bool create,
                         std::error_code& error);

  bool IsOpen() const { return handle != kNoHandle; }
  const std::string& Path() const { return path; }

  // The real folder `name` inside this one (a link refused), never created.
  Folder OpenFolder(const char* name, std::error_code& error) const;
  File OpenFile(const char* name, const OpenOptions& options, std::error_code& error) const;
  std::optional<EntryInfo> LookUp(const char* name, LinkRule links, std::error_code& error) const;
  // True when the process's user may write the file `name` (through a link there, as an
  // open would go), or may lift its read-only state first: on POSIX a file of its own
  // whose write bit is clear. The error says why not.
  bool MayWrite(const char* name, std::error_code& error) const;
  // Removes the file or link `name` (a link itself, never its target; never a folder).
  bool RemoveFile(const char* name, std::error_code& error) const;
  // Gives the entry `from` the name `to`, replacing what `to` named (a link there
  // itself, never its target).
  bool Rename(const char* from, const char* to, std::error_code& error) const;
  // Makes the folder's entries durable: fsync of the folder; on Windows FlushFileBuffers of
  // a handle of it opened for writing.
  bool Sync(std::error_code& error) const;

 private:
  friend struct FileHandles;
  static constexpr intptr_t kNoHandle = -1;
  Folder(intptr_t handle, std::string path) : handle(handle), path(std::move(path)) {}
  intptr_t handle = kNoHandle;
  std::string path;  // as opened; on Windows the names inside are reached through it
};

// One entry of a folder as a listing gives it, before any lookup.
struct FolderEntry {
  const char* name = nullptr;  // valid until the next Next
  bool isFolder = false;       // known to be a real folder without a lookup (a link to one is not)
  bool hidden = false;         // POSIX: the name begins with '.'; Windows: the hidden attribute
};

// Reads the entries of an open folder once, in the order the system gives them, without
// "." and "..". The folder must stay open while it reads.
class FolderReader {
 public:
  explicit FolderReader(const Folder& folder);
  ~FolderReader();
  FolderReader(const FolderReader&) = delete;
  FolderReader& operator=(const FolderReader&) = delete;

  // False when the folder could not be read at all.
  bool IsOpen() const { return stream != nullptr; }
  // The next entry; false at the end or when the listing broke off.
  bool Next(FolderEntry& entry);

 private:
  friend struct FileHandles;
  void* stream = nullptr;  // DIR*; a find handle's state on Windows
  std::string name;        // the current entry's name, where the platform converts it
};

}  // namespace mendwell
