// A correct client, an installation damaged on purpose, an honest verdict of it (bytes
// compared instead of hashed), the download and integration done as the engine and step
// 5 do them, and a snapshot of everything in the installation to compare before and after.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/CheckVerdict.h"
#include "fs/File.h"
#include "repair/backups/BackupStore.h"
#include "support/InstallSnapshot.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

namespace mendwell::test {

namespace fs = std::filesystem;

// One file of the correct client with its bytes, in torrent order.
struct ClientBytes {
  std::string path;  // relative, '/'-separated
  std::string bytes;
};
using Client = std::vector<ClientBytes>;

// size bytes that differ from file to file (seed) and from place to place.
inline std::string PatternBytes(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  uint32_t state = seed * 2654435761u + 1;
  for (char& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

// Writes every file of the client into the installation.
inline void LayOut(const fs::path& install, const Client& client) {
  for (const ClientBytes& file : client) WriteFile(install / file.path, file.bytes);
}

// Flips one byte of an installed file in place.
inline void FlipByte(const fs::path& file, size_t at) {
  std::error_code error;
  const File open = File::Open(file.string(), {.access = FileAccess::ReadWrite}, error);
  char byte = 0;
  if (!open.IsOpen() || !open.ReadAt(static_cast<int64_t>(at), &byte, 1, error))
    throw std::runtime_error("cannot flip a byte of " + file.string());
  byte = static_cast<char>(byte ^ 0x5a);
  if (!open.WriteAt(static_cast<int64_t>(at), &byte, 1, error))
    throw std::runtime_error("cannot flip a byte of " + file.string());
}

inline void SetMode(const fs::path& file, unsigned mode) {
  fs::permissions(file, static_cast<fs::perms>(mode));
}

// What the engine's check would find: a piece is good when every one of its bytes is on
// disk in a regular file and equals the client's.
inline CheckVerdict VerdictOf(const fs::path& install, const Client& client, int64_t pieceLength) {
  CheckVerdict verdict;
  verdict.installDir = install.string();
  verdict.pieceLength = pieceLength;
  std::string expected;
  std::string actual;
  std::vector<bool> present;
  for (const ClientBytes& file : client) {
    InstalledFile entry;
    entry.relativePath = file.path;
    const std::string fullPath = (install / file.path).string();
    entry.expectedSize = static_cast<int64_t>(file.bytes.size());
    entry.offset = static_cast<int64_t>(expected.size());
    std::string onDisk;
    struct stat st {};
    if (::lstat(fullPath.c_str(), &st) != 0) {
      entry.kind = InstalledFile::Kind::Missing;
    } else if (S_ISLNK(st.st_mode)) {
      entry.kind = InstalledFile::Kind::Link;
      entry.attributes = {static_cast<uint32_t>(st.st_mode & 07777)};
      entry.linkTarget = fs::read_symlink(fullPath).string();
    } else if (S_ISREG(st.st_mode)) {
      entry.kind = InstalledFile::Kind::Regular;
      entry.sizeOnDisk = st.st_size;
      entry.attributes = {static_cast<uint32_t>(st.st_mode & 07777)};
      onDisk = ReadFile(fullPath);
    } else {
      entry.kind = InstalledFile::Kind::Other;
    }
    for (size_t i = 0; i < file.bytes.size(); ++i) {
      present.push_back(i < onDisk.size());
      actual.push_back(i < onDisk.size() ? onDisk[i] : '\0');
    }
    expected += file.bytes;
    verdict.files.push_back(entry);
  }
  verdict.totalSize = static_cast<int64_t>(expected.size());
  for (int64_t start = 0; start < verdict.totalSize; start += pieceLength) {
    bool good = true;
    for (int64_t i = start; i < std::min(start + pieceLength, verdict.totalSize); ++i)
      good = good && present[i] && actual[i] == expected[i];
    verdict.goodPieces.push_back(good);
  }
  return verdict;
}

inline std::vector<size_t> BadPieces(const CheckVerdict& verdict) {
  std::vector<size_t> bad;
  for (size_t piece = 0; piece < verdict.goodPieces.size(); ++piece)
    if (!verdict.goodPieces[piece]) bad.push_back(piece);
  return bad;
}

// The download: the client's bytes of each given piece written into the installed files,
// creating folders and files as the engine does. Never through a link: the worker has
// replaced them before.
inline void Download(const fs::path& install, const Client& client, int64_t pieceLength,
                     const std::vector<size_t>& pieces) {
  int64_t offset = 0;
  for (const ClientBytes& file : client) {
    const auto size = static_cast<int64_t>(file.bytes.size());
    for (size_t piece : pieces) {
      const int64_t from = std::max(offset, static_cast<int64_t>(piece) * pieceLength);
      const int64_t to = std::min(offset + size, static_cast<int64_t>(piece + 1) * pieceLength);
      if (from >= to) continue;
      const fs::path path = install / file.path;
      fs::create_directories(path.parent_path());
      std::error_code error;
      const File out = File::Open(path.string(),
                                  {.access = FileAccess::Write,
                                   .creation = FileCreation::CreateIfMissing,
                                   .rights = NewFileRights::OthersRead},
                                  error);
      if (!out.IsOpen() || !out.WriteAt(from - offset, file.bytes.data() + (from - offset),
                                        static_cast<size_t>(to - from), error))
        throw std::runtime_error("download cannot write " + path.string());
    }
    offset += size;
  }
}

// Step 5: every over-long file cut to the client's length.
inline void Integrate(const fs::path& install, const Client& client) {
  for (const ClientBytes& file : client) {
    const fs::path path = install / file.path;
    if (fs::file_size(path) > file.bytes.size()) fs::resize_file(path, file.bytes.size());
  }
}

// True when every client file is installed with the client's bytes.
inline bool HoldsClient(const fs::path& install, const Client& client) {
  for (const ClientBytes& file : client)
    if (fs::is_symlink(install / file.path) || ReadFile(install / file.path) != file.bytes)
      return false;
  return true;
}

// The file list of step 3 for the client: every file's full path, size and offset.
inline FileList FileListOf(const fs::path& install, const Client& client) {
  FileList list;
  int64_t offset = 0;
  for (const ClientBytes& file : client) {
    const auto size = static_cast<int64_t>(file.bytes.size());
    list.emplace(static_cast<int32_t>(list.size()),
                 FileEntry{(install / file.path).string(), size, offset, 0.0f});
    offset += size;
  }
  return list;
}

// An installation of a client of six files with every kind of damage a repair meets: a file
// changed in place, one cut short, a missing one in a missing folder, a link where a file
// belongs, a read-only one changed and an over-long one. Returns the client; readOnly gets
// the read-only file.
inline Client LayOutEveryDamage(const fs::path& install, std::vector<std::string>& readOnly) {
  Client client = {
      {"p/part.pak", PatternBytes(40 * 1024, 1)}, {"p/short.pak", PatternBytes(5000, 2)},
      {"q/missing.pak", PatternBytes(3000, 3)},   {"link.pak", PatternBytes(2000, 4)},
      {"ro.pak", PatternBytes(4000, 5)},          {"long.pak", PatternBytes(3000, 6)},
  };
  LayOut(install, client);
  for (size_t at = 100; at < 40 * 1024; at += 1500) FlipByte(install / "p/part.pak", at);
  fs::resize_file(install / "p/short.pak", 1000);
  fs::remove_all(install / "q");
  fs::remove(install / "link.pak");
  fs::create_symlink("p/part.pak", install / "link.pak");
  FlipByte(install / "ro.pak", 3000);
  SetMode(install / "ro.pak", 0444);
  WriteFile(install / "long.pak", client[5].bytes + "a tail of extra bytes");
  readOnly = {(install / "ro.pak").string()};
  return client;
}

// Brings a store as far as steps 3 and 4 do: the folder, the sealed journal (a journal
// sealed before is kept and extended), the hand-over. False when a step is refused.
inline bool HandOverWith(BackupStore& store, const JournalPlan& plan) {
  return store.PrepareBackupFolder() && store.Seal(plan).status == JournalWriteStatus::Sealed &&
         store.HandOver({}, [] {}).kind == HandOverOutcome::Kind::HandedOver;
}

inline fs::path JournalFile(const fs::path& install) {
  return install / kBackupFolderName / kJournalFileName;
}

}  // namespace mendwell::test
