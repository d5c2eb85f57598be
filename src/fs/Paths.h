// Operations on a path as a whole: what stands there, its attributes, removing and making
// entries, links, and durable folders. Paths are UTF-8 with native separators (Windows
// converts them to UTF-16 at its calls). Links in a path's folders are followed as any
// lookup follows them; at its last part as each operation says. No operation throws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "fs/Entry.h"
#include "fs/FileAttributes.h"

namespace mendwell {

std::optional<EntryInfo> LookUp(const std::string& path, LinkRule links, std::error_code& error);
std::optional<EntryInfo> LookUp(const std::string& path, LinkRule links);
// Which file or folder path names (a link at its end followed).
std::optional<FileIdentity> IdentityOf(const std::string& path);
// Sets the attributes of what path names (a link at its end followed).
bool SetAttributes(const std::string& path, FileAttributes attributes, std::error_code& error);
// True when the process's user may create and remove entries in the folder at path.
bool MayWriteInFolder(const std::string& path, std::error_code& error);

// Removes a file or a link (the link itself); never a folder.
bool RemoveFile(const std::string& path, std::error_code& error);
// Creates one folder level; true only when it was created now.
bool MakeFolder(const std::string& path, std::error_code& error);
// Creates the folder at path with every folder missing above it.
bool MakeFolders(const std::string& path, std::error_code& error);

enum class FolderRemoval : uint8_t {
  Removed,
  Kept,    // not empty, not there, or no folder (a link to one included): nothing done
  Failed,  // it could not be removed for another reason
};
// Removes the folder at path when it is empty.
FolderRemoval RemoveEmptyFolder(const std::string& path);
// Makes the entries of the folder at path durable (see Folder::Sync).
bool SyncFolder(const std::string& path, std::error_code& error);

// The text of the link at path; empty when there is no link.
std::string ReadLink(const std::string& path);
// Creates a link at path whose text is target. Windows makes a symbolic link, which needs
// the user's right to make one.
bool MakeLink(const std::string& target, const std::string& path, std::error_code& error);

// The whole content of the file at path (a link followed), read with one open; none when
// it cannot be read or holds more than limit bytes.
std::optional<std::vector<char>> ReadWholeFile(const std::string& path, uint64_t limit);

// The process's working folder; empty when it is unknown.
std::string CurrentFolder();
// path made absolute against the working folder (not resolved: links and ".." stay); none
// when the working folder is unknown.
std::optional<std::string> AbsolutePath(const std::string& path);
// path with every link and ".." resolved; none when a part of it does not exist.
std::optional<std::string> CanonicalPath(const std::string& path);
// The files and links below folder, every level (links to folders listed, never
// entered); folders themselves left out. Empty when folder is no real folder.
std::vector<std::string> FilesBelow(const std::string& folder);

}  // namespace mendwell
